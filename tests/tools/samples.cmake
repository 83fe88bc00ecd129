# The November set made from the KJV and checked build by build, and every build paged to its
# end in the real viewer inside tmux.
add_test(NAME samples_set
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/samples_set_test.sh
                 ${PROJECT_SOURCE_DIR}/scripts/make-samples $<TARGET_FILE:docpack>
                 $<TARGET_FILE:docview>)
add_test(NAME samples_e2e
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/samples_e2e.sh
                 ${PROJECT_SOURCE_DIR}/scripts/make-samples $<TARGET_FILE:docpack>
                 $<TARGET_FILE:docview>)
set_tests_properties(samples_set samples_e2e PROPERTIES LABELS samples TIMEOUT 240)
set_tests_properties(samples_e2e PROPERTIES SKIP_RETURN_CODE 77)
