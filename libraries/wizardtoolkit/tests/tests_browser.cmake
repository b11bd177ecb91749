# The browser widget and the content controller, offscreen, with pages from
# files and from the browser layer's page server on 127.0.0.1.
wendmark_add_test(wendmark_browser_test ${CMAKE_CURRENT_LIST_DIR}/browser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WendmarkBrowserFixture.cpp)
target_link_libraries(wendmark_browser_test PRIVATE tsplatform_webbrowser_testsupport)
target_compile_definitions(wendmark_browser_test PRIVATE WENDMARK_TEST_PAGES="${CMAKE_CURRENT_LIST_DIR}/pages"
  HTTP_TEST_PYTHON="${TESSARIN_PYTHON}"
  HTTP_TEST_AUTH_PROXY="${PROJECT_SOURCE_DIR}/platform/http/tests/http_auth_proxy.py")
target_include_directories(wendmark_browser_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/http/tests)
