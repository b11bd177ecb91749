wendmark_add_test(wendmark_probe_test ${CMAKE_CURRENT_LIST_DIR}/probe_test.cpp)
target_include_directories(wendmark_probe_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/http/tests)
target_compile_definitions(wendmark_probe_test PRIVATE
  WENDMARK_TEST_CERT_SCRIPT="${PROJECT_SOURCE_DIR}/programs/collection-service/make-certs.sh")
