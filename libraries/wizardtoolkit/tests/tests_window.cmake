# The host window, page objects and page navigation, offscreen, as a wizard
# program sees them: the public headers and libWendmark.so alone.
find_package(Qt5 5.15 REQUIRED COMPONENTS WebKitWidgets)
add_executable(wendmark_window_test ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WendmarkBrowserFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/WendmarkTestMain.cpp)
set_target_properties(wendmark_window_test PROPERTIES AUTOMOC ON)
target_link_libraries(wendmark_window_test PRIVATE Wendmark tsplatform_webbrowser_testsupport GTest::gtest Qt5::Test
  Qt5::WebKitWidgets)
target_include_directories(wendmark_window_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(wendmark_window_test PRIVATE WENDMARK_TEST_PAGES="${CMAKE_CURRENT_LIST_DIR}/pages")
gtest_discover_tests(wendmark_window_test DISCOVERY_TIMEOUT 60 TEST_PREFIX "Wendmark."
  PROPERTIES TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
