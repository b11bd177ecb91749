# The host window, page objects and navigation to page files.
list(APPEND WENDMARK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/window/CPortalWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/CPageHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/WDPageNavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/WDDeferredDeletion.cpp)
