# docpack run from the command line on the sample document.
add_test(NAME docpack_cli
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/docpack_test.sh $<TARGET_FILE:docpack>
                 ${PROJECT_SOURCE_DIR}/samples/sample.txt)
