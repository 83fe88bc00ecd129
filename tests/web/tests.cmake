# The web viewer: its pure parts (font, pixels, keys) natively, and the page itself in headless
# Chromium and Firefox ESR (tests/web/browser.py), checked against the native core (the replay
# tool).
if(NOT TARGET docview_web)
    return()
endif()

add_executable(docview_web_tests
    ${CMAKE_CURRENT_LIST_DIR}/font_test.cpp ${CMAKE_CURRENT_LIST_DIR}/screen_pixels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/browser_keys_test.cpp ${PROJECT_SOURCE_DIR}/src/web/screen_pixels.cpp
    ${PROJECT_SOURCE_DIR}/src/web/browser_keys.cpp ${DOCVIEW_FONT_CPP})
target_compile_definitions(docview_web_tests PRIVATE UNIFONT_HEX="${UNIFONT_HEX}")
target_link_libraries(docview_web_tests PRIVATE docview_frontend GTest::gtest GTest::gtest_main)
# The font source is generated in another folder: build it before this target needs it.
add_dependencies(docview_web_tests docview_font)
gtest_discover_tests(docview_web_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

add_executable(docview_replay ${CMAKE_CURRENT_LIST_DIR}/replay.cpp)
target_link_libraries(docview_replay PRIVATE docview_viewer_pc)

# Debian's python3, which has python3-websocket (a Python of one's own may not).
find_program(DOCVIEW_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
# The web build's check that Asyncify instruments every function that can reach the page's wait,
# on a small module (binaryen's wasm-opt and wasm-dis, which Emscripten brings).
add_test(NAME web_asyncify_check
         COMMAND ${DOCVIEW_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/asyncify_check_test.py
                 --tool ${PROJECT_SOURCE_DIR}/src/web/asyncify_check.py)
set(web_samples ${CMAKE_BINARY_DIR}/web-samples)
add_test(NAME web_samples
         COMMAND ${DOCVIEW_DEBIAN_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/make-samples ${web_samples}
                 --docpack $<TARGET_FILE:docpack> --viewer $<TARGET_FILE:docview>)
set_tests_properties(web_samples PROPERTIES FIXTURES_SETUP web_samples TIMEOUT 240 LABELS web)
foreach(browser chromium firefox)
    foreach(case scripts clone print damaged stopped origin html_document screenshot keys position
                 touch scales text document cut)
        add_test(NAME web_${case}_${browser}
                 COMMAND ${DOCVIEW_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/web_test.py ${case}
                         --browser ${browser} --page ${DOCVIEW_WEB_PAGE}
                         --replay $<TARGET_FILE:docview_replay> --docview $<TARGET_FILE:docview>
                         --docpack $<TARGET_FILE:docpack> --samples ${web_samples})
        set_tests_properties(web_${case}_${browser} PROPERTIES FIXTURES_REQUIRED web_samples
                             TIMEOUT 300 LABELS web)
    endforeach()
endforeach()
# A set's index page, made by docpack set with its days' web documents, in each browser.
foreach(browser chromium firefox)
    add_test(NAME web_index_${browser}
             COMMAND ${DOCVIEW_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/index_test.py
                     --browser ${browser} --docpack $<TARGET_FILE:docpack>)
    set_tests_properties(web_index_${browser} PROPERTIES TIMEOUT 300 LABELS web)
endforeach()
