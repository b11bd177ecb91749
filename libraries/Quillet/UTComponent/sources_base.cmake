# Utilities, usage log and system information.
list(APPEND QUILLET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTStringConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/UTUtilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/UTXmlText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/UTXmlBounds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTLoggerManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/UTSystemInfo.cpp)
