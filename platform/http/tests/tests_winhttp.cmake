add_executable(tsplatform_winhttp_test ${CMAKE_CURRENT_LIST_DIR}/winhttp_test.cpp)
target_link_libraries(tsplatform_winhttp_test PRIVATE tsplatform_http GTest::gtest GTest::gtest_main Threads::Threads)
target_include_directories(tsplatform_winhttp_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(tsplatform_winhttp_test PRIVATE
  HTTP_TEST_PYTHON="${TESSARIN_PYTHON}"
  HTTP_TEST_SERVER="${CMAKE_CURRENT_LIST_DIR}/winhttp_test_server.py"
  HTTP_TEST_CERT_SCRIPT="${PROJECT_SOURCE_DIR}/programs/collection-service/make-certs.sh")
gtest_discover_tests(tsplatform_winhttp_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
