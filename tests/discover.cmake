# How both sides hand a GoogleTest program's tests to CTest, said once:
#   perimeter_discover(TARGET PREFIX LABEL REPORTS folder [PROPERTIES...])
# CTest runs each test of TARGET as PREFIX.<test>, labelled LABEL, with the
# test properties PROPERTIES. A test that GoogleTest skips is one that CTest
# shows as skipped (CMake's own reading of GoogleTest's mark). None is left
# out by its name: one that GoogleTest's DISABLED_ prefix would keep back
# runs as any other, so a test that is not to run is removed, not disabled.
# Where REPORTS names a folder (as the test program knows it), each test
# leaves GoogleTest's report there (tests/make-up.cmake reads them); where it
# is "", none.
include(GoogleTest)
function(perimeter_discover target prefix label)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "REPORTS" "PROPERTIES")
    set(reports "")
    if(arg_REPORTS)
        set(reports XML_OUTPUT_DIR "${arg_REPORTS}")
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
        ${reports} PROPERTIES LABELS ${label} TIMEOUT 120 DISABLED FALSE ${arg_PROPERTIES})
endfunction()
