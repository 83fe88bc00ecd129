# The terminal front end: unit tests of its pure parts, and the real docview run in tmux.
file(GLOB DOCVIEW_HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(docview_host_tests ${DOCVIEW_HOST_TEST_SOURCES})
target_link_libraries(docview_host_tests PRIVATE docview_host GTest::gtest GTest::gtest_main)
gtest_discover_tests(docview_host_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# Each case starts its own tmux server on a private socket and kills it at the end.
set(DOCVIEW_E2E_CASES
    first_page colours_8 palette direct_colour paging help page_jump find clone clone_report switch_s switch_p
    restore_esc restore_ctrl_c restore_sigterm restore_sighup unknown_terminal mouse resize mono
    idle stdin_redirected stdout_redirected no_terminal command_line hard_copy print_pipe
    print_no_printer native dos_program dumb_terminal colourless_terminal stop_continue too_small
    print_blocked print_short erase_paths)
foreach(case IN LISTS DOCVIEW_E2E_CASES)
    add_test(NAME host_e2e_${case}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e.sh $<TARGET_FILE:docview>
                     $<TARGET_FILE:docpack> ${PROJECT_SOURCE_DIR}/samples/sample.txt ${case})
    set_tests_properties(host_e2e_${case} PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endforeach()
