add_executable(tsplatform_http_get_test ${CMAKE_CURRENT_LIST_DIR}/blocking_get_test.cpp)
target_link_libraries(tsplatform_http_get_test PRIVATE tsplatform_http GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(tsplatform_http_get_test PRIVATE
  HTTP_TEST_PYTHON="${TESSARIN_PYTHON}"
  HTTP_TEST_MAKE_CERTS="${PROJECT_SOURCE_DIR}/programs/collection-service/make-certs.sh"
  HTTP_TEST_SERVER="${CMAKE_CURRENT_LIST_DIR}/https_server.py")
gtest_discover_tests(tsplatform_http_get_test DISCOVERY_TIMEOUT 60 TEST_PREFIX "HttpGet." PROPERTIES TIMEOUT 60)
