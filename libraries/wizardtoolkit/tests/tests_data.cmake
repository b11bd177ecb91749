wendmark_add_test(wendmark_data_test
  ${CMAKE_CURRENT_LIST_DIR}/internal_data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_data_test.cpp)
