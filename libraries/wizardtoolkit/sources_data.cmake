# The run's records.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/data/CPortalData.cpp)
