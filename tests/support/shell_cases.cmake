# docview_shell_cases(PREFIX SCRIPT TIMEOUT ARG...): one test PREFIX_NAME for each function
# case_NAME() that SCRIPT defines, run as `bash SCRIPT ARG... NAME`; exit code 77 skips it.
# The case list is the script's own: a case added there is a test at the next build.
function(docview_shell_cases prefix script timeout)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
    file(STRINGS ${script} definitions REGEX "^case_[a-z0-9_]+\\(\\)")
    if(NOT definitions)
        message(FATAL_ERROR "${script} defines no case_NAME() function")
    endif()
    foreach(definition IN LISTS definitions)
        string(REGEX REPLACE "^case_([a-z0-9_]+)\\(\\).*" "\\1" case "${definition}")
        add_test(NAME ${prefix}_${case} COMMAND bash ${script} ${ARGN} ${case})
        set_tests_properties(${prefix}_${case} PROPERTIES TIMEOUT ${timeout} SKIP_RETURN_CODE 77)
    endforeach()
endfunction()
