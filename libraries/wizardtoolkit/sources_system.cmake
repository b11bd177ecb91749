# System naming and the TLS default: the run's temporary folder, the
# operating-system and processor names, the computer name.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/system/CPortalDataSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system/WDSslDefaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system/WDWindowsEdition.cpp)
