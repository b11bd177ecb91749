# Library entry: deployment settings, module state and the start-up probes.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/entry/WendmarkExport.h
  ${CMAKE_CURRENT_LIST_DIR}/entry/WDDeploymentSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry/WDModuleState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry/WDStartupProbes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry/WDSystemFolders.cpp)
list(APPEND WENDMARK_LINK_LIBRARIES tsplatform_system tsplatform_proxy)
