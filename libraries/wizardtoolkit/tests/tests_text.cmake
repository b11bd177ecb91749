wendmark_add_test(wendmark_text_test ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp)
