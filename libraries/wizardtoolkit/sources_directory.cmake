# The URI directory and its cache file.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/directory/CWDURIDiscoveryWebService.cpp)
