wendmark_add_test(wendmark_query_test ${CMAKE_CURRENT_LIST_DIR}/query_test.cpp)
target_include_directories(wendmark_query_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/http/tests)
target_compile_definitions(wendmark_query_test PRIVATE
  HTTP_TEST_PYTHON="${TESSARIN_PYTHON}"
  HTTP_TEST_SERVER="${PROJECT_SOURCE_DIR}/platform/http/tests/winhttp_test_server.py"
  HTTP_TEST_CERT_SCRIPT="${PROJECT_SOURCE_DIR}/programs/collection-service/make-certs.sh"
  HTTP_TEST_AUTH_PROXY="${PROJECT_SOURCE_DIR}/platform/http/tests/http_auth_proxy.py")
