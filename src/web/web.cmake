# The web viewer inside the main build: the code page 437 font generated from GNU Unifont, the
# page compiled by Emscripten in its own build folder (web/), and the page's bytes compiled into
# docpack for `docpack build --html`. With DOCVIEW_WEB off, docpack says it has no page.
option(DOCVIEW_WEB "Build the web viewer (needs Emscripten and GNU Unifont)" ON)

set(DOCVIEW_WEB_PAGE_CPP ${CMAKE_BINARY_DIR}/generated/web_page.cpp)
set(DOCVIEW_WEB_PAGE ${CMAKE_BINARY_DIR}/web/docview.html)

if(NOT DOCVIEW_WEB)
    file(WRITE ${DOCVIEW_WEB_PAGE_CPP}
        "// This docpack was built without the web viewer.\n#include <cstddef>\n"
        "namespace docpack {\nextern const unsigned char kWebPage[];\nextern const size_t kWebPageBytes;\n"
        "const unsigned char kWebPage[] = {0};\nconst size_t kWebPageBytes = 0;\n}\n")
    return()
endif()

set(UNIFONT_HEX /usr/share/unifont/unifont.hex)
find_program(EMCMAKE_EXECUTABLE emcmake)
find_program(ZOPFLI_EXECUTABLE zopfli)
if(NOT EMCMAKE_EXECUTABLE OR NOT ZOPFLI_EXECUTABLE OR NOT EXISTS ${UNIFONT_HEX})
    message(FATAL_ERROR "the web viewer needs Emscripten (package emscripten), Zopfli (package "
        "zopfli) and GNU Unifont (package unifont); scripts/setup installs them, or configure "
        "with -DDOCVIEW_WEB=OFF")
endif()
get_filename_component(emscripten_bin ${EMCMAKE_EXECUTABLE} REALPATH)
get_filename_component(emscripten_root ${emscripten_bin} DIRECTORY)
set(emscripten_toolchain ${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

add_executable(make_font ${CMAKE_SOURCE_DIR}/tools/webfont/make_font.cpp)
target_link_libraries(make_font PRIVATE docview_viewer_pc)
set(DOCVIEW_FONT_CPP ${CMAKE_BINARY_DIR}/generated/cp437_font.cpp)
add_custom_command(
    OUTPUT ${DOCVIEW_FONT_CPP}
    COMMAND make_font ${UNIFONT_HEX} ${DOCVIEW_FONT_CPP}
    DEPENDS make_font ${UNIFONT_HEX}
    COMMENT "Taking the code page 437 glyphs from GNU Unifont"
    VERBATIM)
add_custom_target(docview_font DEPENDS ${DOCVIEW_FONT_CPP})
add_dependencies(docview_font docview_layer_image)  # the DOS viewer area it includes is made there

# Debian's Emscripten finds its node modules only through NODE_PATH. Under make the page builds
# with the main build's jobs.
set(emscripten_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(web_build ${emscripten_env} $(MAKE))
else()
    set(web_build ${emscripten_env} ${CMAKE_COMMAND} --build <BINARY_DIR>)
endif()
include(ExternalProject)
ExternalProject_Add(docview_web
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/src/web
    BINARY_DIR ${CMAKE_BINARY_DIR}/web
    CMAKE_COMMAND ${emscripten_env} ${CMAKE_COMMAND}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${emscripten_toolchain} -DCMAKE_BUILD_TYPE=Release
               -DDOCVIEW_GENERATED=${CMAKE_BINARY_DIR}/generated -DDOCVIEW_FONT_CPP=${DOCVIEW_FONT_CPP}
               -DDOCVIEW_WERROR=${DOCVIEW_WERROR}
    BUILD_COMMAND ${web_build}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${DOCVIEW_WEB_PAGE}
    DEPENDS docview_font)

add_custom_command(
    OUTPUT ${DOCVIEW_WEB_PAGE_CPP}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${DOCVIEW_WEB_PAGE} -DOUTPUT=${DOCVIEW_WEB_PAGE_CPP}
            -P ${CMAKE_SOURCE_DIR}/src/web/embed_page.cmake
    DEPENDS ${DOCVIEW_WEB_PAGE} ${CMAKE_SOURCE_DIR}/src/web/embed_page.cmake docview_web
    COMMENT "Putting the web viewer's page into docpack"
    VERBATIM)
install(FILES ${DOCVIEW_WEB_PAGE} DESTINATION share/docview)
add_custom_target(docview_web_page_cpp DEPENDS ${DOCVIEW_WEB_PAGE_CPP})
