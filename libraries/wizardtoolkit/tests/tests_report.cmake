wendmark_add_test(wendmark_report_test ${CMAKE_CURRENT_LIST_DIR}/report_test.cpp)
