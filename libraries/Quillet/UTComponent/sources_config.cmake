# Configuration: key table, stores, named lock, configuration manager.
list(APPEND QUILLET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTNamedLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTConfigCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTXMLConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTStaticConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTRuntimeConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTConfigManager.cpp)
