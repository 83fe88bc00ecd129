# Where the viewer area lies in a build, the one place these numbers are written: nasm gets them
# with -D when it assembles dos/viewer.asm, the C++ code as the constants of the generated
# viewer_area_layout.h (from dos/viewer_area_layout.h.in) that src/image/image.h includes.
set(DOCVIEW_IMAGE_LOAD_OFFSET 0x100)    # segment offset of the image's first byte
set(DOCVIEW_VIEWER_AREA_OFFSET 0x2BA)   # image offset of the area's first byte
set(DOCVIEW_VIEWER_AREA_BYTES 3353)
set(DOCVIEW_VIEWER_ENTRY_OFFSET 0x51B)  # image offset where the entry jump lands

# The same places as segment offsets, as the program sees them at run time.
math(EXPR DOCVIEW_VIEWER_AREA_START
    "${DOCVIEW_IMAGE_LOAD_OFFSET} + ${DOCVIEW_VIEWER_AREA_OFFSET}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR DOCVIEW_VIEWER_ENTRY_START
    "${DOCVIEW_IMAGE_LOAD_OFFSET} + ${DOCVIEW_VIEWER_ENTRY_OFFSET}" OUTPUT_FORMAT HEXADECIMAL)

configure_file(${CMAKE_CURRENT_LIST_DIR}/viewer_area_layout.h.in
    ${CMAKE_BINARY_DIR}/generated/viewer_area_layout.h @ONLY)
