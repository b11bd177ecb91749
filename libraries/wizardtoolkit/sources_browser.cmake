# The embedded browser and access to its document.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/browser/IContentController.h
  ${CMAKE_CURRENT_LIST_DIR}/browser/CWinContentController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/CBrowserWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/CWinBrowserWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/CWinWebBrowserControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser/IWD.cpp)
list(APPEND WENDMARK_LINK_LIBRARIES tsplatform_webbrowser tsplatform_desktop)
