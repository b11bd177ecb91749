# Text escaping and encoding.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/text/WDTextUtilities.cpp)
