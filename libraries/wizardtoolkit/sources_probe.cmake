# The network probe: the cached reachability answer, the invisible modal
# dialog that waits for the probe's socket, the proxy credential prompt and
# the proxy discovery of a run.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/probe/CPortalDataNetwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/probe/ProcessEventDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/probe/WDProxyInfo.cpp)
