# docpack run from the command line on the sample document.
add_test(NAME docpack_cli
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_test.sh $<TARGET_FILE:docpack>
                 ${PROJECT_SOURCE_DIR}/samples/sample.txt)
# Where docpack's outputs go: files, links, devices, FIFOs, sockets, standard output, full and
# read-only file systems; native programs.
add_test(NAME docpack_outputs
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_outputs_test.sh $<TARGET_FILE:docpack>
                 $<TARGET_FILE:docview>)
set_tests_properties(docpack_outputs PROPERTIES TIMEOUT 120)
# docpack on ordinary texts (fixtures beside this file) and the help box round trips.
add_test(NAME docpack_inputs
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_inputs_test.sh $<TARGET_FILE:docpack>
                 ${CMAKE_CURRENT_LIST_DIR}/fixtures ${PROJECT_SOURCE_DIR}/samples/help-box.txt)
# Sets of builds made from plans, given or made, and the messages of plans that are refused.
add_test(NAME docpack_set
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_set_test.sh $<TARGET_FILE:docpack>
                 $<TARGET_FILE:docview>)
# What both programs write to stderr cannot act on the terminal, whatever names and text it
# carries.
add_test(NAME messages_escaped
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/messages_test.sh $<TARGET_FILE:docpack>
                 $<TARGET_FILE:docview> ${PROJECT_SOURCE_DIR}/samples/sample.txt)
# The clone and docpack's outputs leave alone what is not theirs: FIFOs, names in lower case,
# execute bits, files that the user may not write.
add_test(NAME not_theirs
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/not_theirs_test.sh $<TARGET_FILE:docpack>
                 $<TARGET_FILE:docview> ${PROJECT_SOURCE_DIR}/samples/sample.txt)
set_tests_properties(not_theirs PROPERTIES TIMEOUT 120)
# Both manual pages format without a warning from man (groff's own checks included).
find_program(MAN_EXECUTABLE man)
if(MAN_EXECUTABLE)
    foreach(page docview docpack)
        add_test(NAME man_${page}
                 COMMAND sh -c "out=$(LC_ALL=C.UTF-8 MANWIDTH=80 '${MAN_EXECUTABLE}' --warnings=w -E UTF-8 -l '${PROJECT_SOURCE_DIR}/man/${page}.1' 2>&1 >/dev/null); [ -z \"$out\" ] || { echo \"$out\"; exit 1; }")
    endforeach()
endif()
# Several builds in one run: several sources, and --split.
add_test(NAME docpack_split
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_split_test.sh $<TARGET_FILE:docpack>)
# Inputs that no build can hold: endless devices and FIFOs, huge files, too many lines.
add_test(NAME docpack_limits
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_limits_test.sh $<TARGET_FILE:docpack>
                 $<TARGET_FILE:docview>)
set_tests_properties(docpack_limits PROPERTIES TIMEOUT 120)
# Both programs name themselves and the project's version.
if(TARGET docview)
    add_test(NAME versions
             COMMAND sh -c "'$<TARGET_FILE:docview>' --version | grep -qx 'docview ${PROJECT_VERSION}' && '$<TARGET_FILE:docpack>' --version | grep -qx 'docpack ${PROJECT_VERSION}'")
endif()
# Every option of docpack's table (as its --help lists them) is named in docpack(1).
add_test(NAME docpack_options_in_man
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_man_test.sh $<TARGET_FILE:docpack>
                 ${PROJECT_SOURCE_DIR}/man/docpack.1)
# cmake --install puts the programs, their pages and the help box template where docpack(1)
# says.
add_test(NAME install_layout
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR})
# docpack's conversion of the fixture texts, paged through in the viewer on the simulated PC, and
# the pieces of its text side that whole runs do not single out.
find_package(GTest REQUIRED)
add_executable(docpack_view_tests ${CMAKE_CURRENT_LIST_DIR}/docpack_view_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/docpack_text_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/docpack_composition_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/docpack_set_days_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/docpack_ranked_bits_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/../support/harness.cpp)
target_include_directories(docpack_view_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions(docpack_view_tests
                           PRIVATE DOCPACK_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
target_link_libraries(docpack_view_tests PRIVATE docpack_text utf8proc GTest::gtest
                                                 GTest::gtest_main)
gtest_discover_tests(docpack_view_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
