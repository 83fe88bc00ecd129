# Assembles the DOS viewer into the viewer area and writes it as a C++ byte array; run with
# cmake -P and NASM, SOURCE, BINARY, HEADER, AREA_START, AREA_BYTES, ENTRY_OFFSET set (segment
# offsets and the size, from dos/viewer_area.cmake), which nasm gets too. Fails, with the byte
# counts, when the program does not fit the area.
set(map_file "${BINARY}.map")
execute_process(
    COMMAND "${NASM}" -f bin -Werror "-DMAP_FILE=${map_file}" "-DAREA_START=${AREA_START}"
            "-DAREA_BYTES=${AREA_BYTES}" "-DENTRY_OFFSET=${ENTRY_OFFSET}" -o "${BINARY}" "${SOURCE}"
    RESULT_VARIABLE nasm_result
    OUTPUT_VARIABLE nasm_output
    ERROR_VARIABLE nasm_output)
math(EXPR before_entry "${ENTRY_OFFSET} - ${AREA_START}")
math(EXPR after_entry "${AREA_BYTES} - ${before_entry}")
if(NOT nasm_result EQUAL 0)
    # A region that outgrows its room leaves its padding negative: nasm names the line and the
    # excess. The padding before storage_end's line pads the storage, the other one the code.
    string(REGEX MATCHALL ":[0-9]+: error: TIMES value -[0-9]+ is negative" overruns
        "${nasm_output}")
    if(overruns)
        file(READ "${SOURCE}" source_text)
        string(FIND "${source_text}" "\nstorage_end:" storage_at)
        string(SUBSTRING "${source_text}" 0 ${storage_at} before_storage)
        string(REGEX REPLACE "[^\n]" "" newlines "${before_storage}")
        string(LENGTH "${newlines}" storage_line)
        math(EXPR padding_line "${storage_line} + 3")  # the line after storage_end:
        set(detail "")
        foreach(overrun IN LISTS overruns)
            string(REGEX REPLACE ":([0-9]+): error: TIMES value -([0-9]+).*" "\\1;\\2" parts
                "${overrun}")
            list(GET parts 0 line)
            list(GET parts 1 excess)
            if(line LESS_EQUAL padding_line)
                math(EXPR needed "${before_entry} + ${excess}")
                string(APPEND detail " storage and messages need ${needed} of ${before_entry}"
                    " bytes (${excess} too many);")
            else()
                math(EXPR needed "${after_entry} + ${excess}")
                string(APPEND detail " code needs ${needed} of ${after_entry} bytes"
                    " (${excess} too many);")
            endif()
        endforeach()
        message(FATAL_ERROR "dos/viewer.asm does not fit the viewer area of ${AREA_BYTES} bytes:"
            "${detail}\n${nasm_output}")
    endif()
    message(FATAL_ERROR "nasm failed on ${SOURCE}:\n${nasm_output}")
endif()

file(SIZE "${BINARY}" binary_bytes)
if(NOT binary_bytes EQUAL AREA_BYTES)
    message(FATAL_ERROR "${BINARY} is ${binary_bytes} bytes, the viewer area ${AREA_BYTES}")
endif()
file(READ "${map_file}" map_text)
foreach(symbol storage_end program_end)
    if(NOT map_text MATCHES "[0-9A-F]+ +([0-9A-F]+) +${symbol}\n")
        message(FATAL_ERROR "${map_file} names no ${symbol}")
    endif()
    set(${symbol} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR storage_bytes "${storage_end} - ${AREA_START}")
math(EXPR code_bytes "${program_end} - ${ENTRY_OFFSET}")
math(EXPR used_bytes "${storage_bytes} + ${code_bytes}")
math(EXPR free_bytes "${AREA_BYTES} - ${used_bytes}")
message(STATUS "DOS viewer: ${used_bytes} of ${AREA_BYTES} bytes used (storage and messages "
    "${storage_bytes} of ${before_entry}, code and its tables ${code_bytes} of ${after_entry}), "
    "${free_bytes} free")

file(READ "${BINARY}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
set(content "// Generated from dos/viewer.asm by dos/assemble_area.cmake: the assembled viewer area.
#pragma once

#include <array>
#include <cstdint>

namespace docview {

inline constexpr std::array<uint8_t, ${AREA_BYTES}> kDosViewerArea = {
    ${bytes}
};

}  // namespace docview
")
# Rewritten only when it changes, so that an unchanged program rebuilds nothing.
set(old_content "")
if(EXISTS "${HEADER}")
    file(READ "${HEADER}" old_content)
endif()
if(NOT old_content STREQUAL content)
    file(WRITE "${HEADER}" "${content}")
endif()
