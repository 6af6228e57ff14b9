# Wine, for the tests on a Linux host that run Windows programs: the Windows
# tree's tests (through CMake's cross-compiling emulator) and the Linux
# programs that check the Windows build. The trees of a source folder that
# the presets make share a Wine prefix by their kind, in PERIMETER_WINE_DIR:
# the Windows trees build/wine, the Linux trees build/wine-linux, so that a
# Windows tree's tests and a Linux tree's run at once (a prefix takes one
# test run at a time). tests/windows/wine.sh makes each once and keeps it.
#   perimeter_wine_fixtures()  in a tree whose tests need Wine: CTest's
#                              fixtures, which start a virtual display and
#                              Wine's server before the tests that need
#                              them (FIXTURES_REQUIRED wine-prefix) and stop
#                              them after
if(NOT CMAKE_HOST_UNIX)
    return()
endif()
perimeter_find_tool(PERIMETER_WINE wine)
set(PERIMETER_WINE_SH ${CMAKE_CURRENT_LIST_DIR}/windows/wine.sh)
set(PERIMETER_WINE_DIR ${CMAKE_BINARY_DIR}/wine CACHE PATH
    "The folder of the tests' Wine prefix, which the trees of one kind in a source folder share")

# The prefix, made at the build's start, beside the compiles, rather than by
# the first program that needs it (a test program's listing, at the build's
# end). Defined here, before the test programs: Ninja 1.11 starts, of what
# may start, what its build file names first (src/build.cc, Plan::FindWork),
# and the prefix takes longer than any compile.
if(PERIMETER_WINE)
    add_custom_target(wine-prefix ALL COMMAND sh ${PERIMETER_WINE_SH} make-prefix ${PERIMETER_WINE_DIR}
        COMMENT "The tests' Wine prefix, in ${PERIMETER_WINE_DIR}" VERBATIM)
endif()

function(perimeter_wine_fixtures)
    set(wine sh ${PERIMETER_WINE_SH})
    add_test(NAME wine.start-display COMMAND
        ${wine} start-display ${PERIMETER_WINE_DIR} "${PERIMETER_NEEDS_XVFB}")
    add_test(NAME wine.start-server COMMAND ${wine} start-server ${PERIMETER_WINE_DIR})
    add_test(NAME wine.stop-server COMMAND ${wine} stop-server ${PERIMETER_WINE_DIR})
    add_test(NAME wine.stop-display COMMAND ${wine} stop-display ${PERIMETER_WINE_DIR})
    set_tests_properties(wine.start-display PROPERTIES FIXTURES_SETUP x-display)
    set_tests_properties(wine.start-server PROPERTIES
        FIXTURES_SETUP wine-prefix FIXTURES_REQUIRED x-display)
    set_tests_properties(wine.stop-server PROPERTIES
        FIXTURES_CLEANUP wine-prefix FIXTURES_REQUIRED x-display)
    set_tests_properties(wine.stop-display PROPERTIES FIXTURES_CLEANUP x-display)
    set_tests_properties(wine.start-display wine.start-server wine.stop-server
        wine.stop-display PROPERTIES LABELS win32)
endfunction()
