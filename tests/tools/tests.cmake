# docpack run from the command line on the sample document.
add_test(NAME docpack_cli
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_test.sh $<TARGET_FILE:docpack>
                 ${PROJECT_SOURCE_DIR}/samples/sample.txt)
# Where docpack's outputs go: files, links, devices, FIFOs, sockets, standard output, full and
# read-only file systems.
add_test(NAME docpack_outputs
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_outputs_test.sh $<TARGET_FILE:docpack>)
set_tests_properties(docpack_outputs PROPERTIES TIMEOUT 120)
