wendmark_add_test(wendmark_startup_proxy_test ${CMAKE_CURRENT_LIST_DIR}/startup_proxy_test.cpp)

# The DNS probe runs in libWendmark.so as loaded by a program of its own,
# inside a private mount and network namespace with its own resolver.
add_executable(wendmark_probe_runner ${CMAKE_CURRENT_LIST_DIR}/probe_runner.cpp)
target_link_libraries(wendmark_probe_runner PRIVATE ${CMAKE_DL_LIBS})
wendmark_add_test(wendmark_startup_dns_test ${CMAKE_CURRENT_LIST_DIR}/startup_dns_test.cpp)
target_compile_definitions(wendmark_startup_dns_test PRIVATE
  WENDMARK_TEST_PROBE_RUNNER="$<TARGET_FILE:wendmark_probe_runner>")
add_dependencies(wendmark_startup_dns_test wendmark_probe_runner)
