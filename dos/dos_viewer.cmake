# The DOS viewer: dos/viewer.asm assembled by nasm into the viewer area that every build
# carries, compiled into the library DOCVIEW_DOS_AREA_TARGET (docview_viewer_pc unless the
# project says otherwise) as a byte array.
find_program(NASM_EXECUTABLE nasm)
if(NOT NASM_EXECUTABLE)
    message(FATAL_ERROR "nasm not found: the DOS viewer (dos/viewer.asm) is assembled with it; "
        "install the Debian package nasm (scripts/setup does)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/viewer_area.cmake)
set(DOS_VIEWER_SOURCE ${CMAKE_CURRENT_LIST_DIR}/viewer.asm)
set(DOS_VIEWER_BINARY ${CMAKE_BINARY_DIR}/dos/viewer_area.bin)
set(DOS_VIEWER_HEADER ${CMAKE_BINARY_DIR}/generated/dos_viewer_area.h)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dos ${CMAKE_BINARY_DIR}/generated)
set(DOS_VIEWER_ASSEMBLE
    ${CMAKE_COMMAND} -DNASM=${NASM_EXECUTABLE} -DSOURCE=${DOS_VIEWER_SOURCE}
    -DBINARY=${DOS_VIEWER_BINARY} -DHEADER=${DOS_VIEWER_HEADER}
    -DAREA_START=${DOCVIEW_VIEWER_AREA_START} -DAREA_BYTES=${DOCVIEW_VIEWER_AREA_BYTES}
    -DENTRY_OFFSET=${DOCVIEW_VIEWER_ENTRY_START} -P ${CMAKE_CURRENT_LIST_DIR}/assemble_area.cmake)

# Once at configure time, so that the byte count shows and an oversized program stops here;
# again at build time whenever the source changes.
execute_process(COMMAND ${DOS_VIEWER_ASSEMBLE} RESULT_VARIABLE assembled)
if(NOT assembled EQUAL 0)
    message(FATAL_ERROR "the DOS viewer could not be assembled (see above)")
endif()
add_custom_command(
    OUTPUT ${DOS_VIEWER_HEADER}
    COMMAND ${DOS_VIEWER_ASSEMBLE}
    DEPENDS ${DOS_VIEWER_SOURCE} ${CMAKE_CURRENT_LIST_DIR}/assemble_area.cmake
            ${CMAKE_CURRENT_LIST_DIR}/viewer_area.cmake
    COMMENT "Assembling the DOS viewer"
    VERBATIM)
if(NOT DOCVIEW_DOS_AREA_TARGET)
    set(DOCVIEW_DOS_AREA_TARGET docview_viewer_pc)
endif()
target_sources(${DOCVIEW_DOS_AREA_TARGET} PRIVATE ${DOS_VIEWER_HEADER})
# The generated headers: the assembled area, and where it lies, which image/image.h includes.
target_include_directories(${DOCVIEW_DOS_AREA_TARGET} PUBLIC ${CMAKE_BINARY_DIR}/generated)
