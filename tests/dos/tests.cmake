# Hostile programs for the viewer area (tests/dos/hostile/*.asm), assembled with nasm: the unit
# tests run them under emulation, and hostile_e2e.sh runs them in builds with the real docview.
set(DOCVIEW_HOSTILE_DIR ${CMAKE_CURRENT_BINARY_DIR}/dos/hostile)
set(DOCVIEW_HOSTILE_PROGRAMS create_file spin poll untranslatable stdout_escapes dr7
    open_files big_clone printer_flood many_clones create_and_wait rewriting page_lock
    burn)
set(hostile_binaries "")
foreach(program IN LISTS DOCVIEW_HOSTILE_PROGRAMS)
    set(source ${CMAKE_CURRENT_LIST_DIR}/hostile/${program}.asm)
    set(binary ${DOCVIEW_HOSTILE_DIR}/${program}.bin)
    add_custom_command(
        OUTPUT ${binary}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DOCVIEW_HOSTILE_DIR}
        COMMAND ${NASM_EXECUTABLE} -f bin -Werror -DENTRY_OFFSET=${DOCVIEW_VIEWER_ENTRY_START}
                -o ${binary} ${source}
        DEPENDS ${source}
        COMMENT "Assembling the hostile program ${program}"
        VERBATIM)
    list(APPEND hostile_binaries ${binary})
endforeach()
add_custom_target(docview_hostile_programs ALL DEPENDS ${hostile_binaries})
add_dependencies(docview_tests docview_hostile_programs)
target_compile_definitions(docview_tests PRIVATE DOCVIEW_HOSTILE_DIR="${DOCVIEW_HOSTILE_DIR}")

# The entry point as a file offset (after the 64-byte executable header) and as a segment offset.
math(EXPR hostile_entry_file_offset "64 + ${DOCVIEW_VIEWER_ENTRY_OFFSET}")
math(EXPR hostile_entry_start "${DOCVIEW_VIEWER_ENTRY_START}")
docview_shell_cases(dos_hostile ${CMAKE_CURRENT_LIST_DIR}/hostile_e2e.sh 120 $<TARGET_FILE:docview>
                    $<TARGET_FILE:docpack> ${DOCVIEW_HOSTILE_DIR} ${hostile_entry_file_offset}
                    ${hostile_entry_start})
