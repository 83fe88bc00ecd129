# The build flags of every docview project (the main build, the web page under Emscripten and the
# fuzz targets under clang), written once: the language, the warnings, warnings as errors when
# asked, and the sanitizers that the test and fuzz builds run under.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# On in scripts/test; off by default, so that a newer or older compiler's new warnings do not
# stop someone who only builds.
option(DOCVIEW_WERROR "Treat compiler warnings as errors" OFF)

set(DOCVIEW_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
add_compile_options(${DOCVIEW_WARNINGS})
if(DOCVIEW_WERROR)
    add_compile_options(-Werror)
endif()

# The sanitizers of the test build (DOCVIEW_SANITIZE) and of the fuzz targets: the first fault
# ends the run, with frames to show where it was.
set(DOCVIEW_SANITIZERS address,undefined)
set(DOCVIEW_SANITIZE_FLAGS -fsanitize=${DOCVIEW_SANITIZERS} -fno-omit-frame-pointer
                           -fno-sanitize-recover=all)
