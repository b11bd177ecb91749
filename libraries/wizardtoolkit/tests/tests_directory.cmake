wendmark_add_test(wendmark_directory_test ${CMAKE_CURRENT_LIST_DIR}/uri_directory_test.cpp)
target_include_directories(wendmark_directory_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/http/tests)
