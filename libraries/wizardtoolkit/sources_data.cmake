# The run's records: portal data (product, locale, resources) and the run's
# options and diagnostic logs.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/data/CPortalData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data/CInternalData.cpp)
