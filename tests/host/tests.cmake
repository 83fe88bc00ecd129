# The terminal front end: unit tests of its pure parts, and the real docview run in tmux.
file(GLOB DOCVIEW_HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(docview_host_tests ${DOCVIEW_HOST_TEST_SOURCES})
target_link_libraries(docview_host_tests PRIVATE docview_host GTest::gtest GTest::gtest_main)
gtest_discover_tests(docview_host_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# Each case of e2e.sh is a test; each starts its own tmux server on a private socket and kills it
# at the end.
docview_shell_cases(host_e2e ${CMAKE_CURRENT_LIST_DIR}/e2e.sh 60 $<TARGET_FILE:docview>
                    $<TARGET_FILE:docpack> ${PROJECT_SOURCE_DIR}/samples/sample.txt)
