# Network side: the web-service query and the proxy credential dialog.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/network/CWDProxyCredentialDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network/CWDWebServiceQuery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources/credentials.qrc)
list(APPEND WENDMARK_LINK_LIBRARIES tsplatform_http)
