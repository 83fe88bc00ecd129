# The policy both front ends share: the mouse gestures, natively.
file(GLOB DOCVIEW_FRONTEND_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(docview_frontend_tests ${DOCVIEW_FRONTEND_TEST_SOURCES})
target_link_libraries(docview_frontend_tests PRIVATE docview_frontend GTest::gtest GTest::gtest_main)
gtest_discover_tests(docview_frontend_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
