# The fixed-time run of the fuzz targets, part of the main build's tests: scripts/fuzz builds
# this folder with clang in the build folder's fuzz/ and runs each target over its corpus.
add_test(NAME fuzz COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz --build ${CMAKE_BINARY_DIR}/fuzz
                           --seconds 20)
set_tests_properties(fuzz PROPERTIES LABELS fuzz TIMEOUT 240)
