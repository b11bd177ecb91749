# The plain blocking GET (the sign-in's root-certificate refresh).
list(APPEND TSPLATFORM_HTTP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/tsplatform/BlockingGet.h
  ${CMAKE_CURRENT_LIST_DIR}/src/BlockingGet.cpp)
