# The XML error report.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/report/CBERErrorRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report/CBERErrorLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report/CPortalDataReport.cpp)
