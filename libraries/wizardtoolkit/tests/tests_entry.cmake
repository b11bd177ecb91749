wendmark_add_test(wendmark_startup_proxy_test ${CMAKE_CURRENT_LIST_DIR}/startup_proxy_test.cpp)

# The DNS probe runs in libWendmark.so as loaded by a program of its own,
# inside a private mount and network namespace with its own resolver.
add_executable(wendmark_probe_runner ${CMAKE_CURRENT_LIST_DIR}/probe_runner.cpp)
target_link_libraries(wendmark_probe_runner PRIVATE ${CMAKE_DL_LIBS})
wendmark_add_test(wendmark_startup_dns_test ${CMAKE_CURRENT_LIST_DIR}/startup_dns_test.cpp)
target_compile_definitions(wendmark_startup_dns_test PRIVATE
  WENDMARK_TEST_PROBE_RUNNER="$<TARGET_FILE:wendmark_probe_runner>")
add_dependencies(wendmark_startup_dns_test wendmark_probe_runner)

# The public interface as a wizard program sees it: the exported names of
# libWendmark.so, and a program built with the public headers and the
# shared library alone (no hidden objects, no moc run on the headers).
add_test(NAME Wendmark.PublicInterface.ExportedNames
  COMMAND ${TESSARIN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/exports_test.py $<TARGET_FILE:Wendmark>)
add_executable(wendmark_public_api_test ${CMAKE_CURRENT_LIST_DIR}/public_api_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WendmarkTestMain.cpp)
target_link_libraries(wendmark_public_api_test PRIVATE Wendmark GTest::gtest Qt5::Test)
gtest_discover_tests(wendmark_public_api_test DISCOVERY_TIMEOUT 60 TEST_PREFIX "Wendmark."
  PROPERTIES TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
