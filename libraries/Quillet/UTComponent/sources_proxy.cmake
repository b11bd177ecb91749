# Proxy discovery, the proxy credential dialog and its label table.
list(APPEND QUILLET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTProxyDlgLabels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTProxyDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTCommunicatorProxy.cpp)
list(APPEND QUILLET_EXTRA_LIBRARIES tsplatform_proxy)
