# The WinHTTP-style session and request objects over libcurl (the wizard
# toolkit's web-service queries and network probe).
list(APPEND TSPLATFORM_HTTP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/WinHttpSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/WinHttpRequest.cpp)
