# The host window, page objects and page navigation, offscreen.
wendmark_add_test(wendmark_window_test ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WendmarkBrowserFixture.cpp)
target_link_libraries(wendmark_window_test PRIVATE tsplatform_webbrowser_testsupport)
target_compile_definitions(wendmark_window_test PRIVATE WENDMARK_TEST_PAGES="${CMAKE_CURRENT_LIST_DIR}/pages")
