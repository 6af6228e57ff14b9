# How both sides hand a GoogleTest program's tests to CTest, said once:
#   perimeter_discover(TARGET PREFIX LABEL [FILTER filter] [PROPERTIES...])
# CTest runs each test of TARGET (those that the GoogleTest filter FILTER
# matches, where one is given) as PREFIX.<test>, labelled LABEL, with the
# test properties PROPERTIES. A test that GoogleTest skips is one that CTest
# shows as skipped (CMake's own reading of GoogleTest's mark). None is left
# out by its name: one that GoogleTest's DISABLED_ prefix would keep back
# runs as any other, so a test that is not to run is removed, not disabled.
# Where PERIMETER_TEST_REPORTS names a folder, each test leaves GoogleTest's
# report there (tests/make-up.cmake reads them).
include(GoogleTest)
function(perimeter_discover target prefix label)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "FILTER" "PROPERTIES")
    set(more "")
    if(arg_FILTER)
        list(APPEND more TEST_FILTER ${arg_FILTER})
    endif()
    if(PERIMETER_TEST_REPORTS)
        list(APPEND more XML_OUTPUT_DIR "${PERIMETER_REPORTS_DRIVE}${PERIMETER_TEST_REPORTS}")
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
        ${more} PROPERTIES LABELS ${label} TIMEOUT 120 DISABLED FALSE ${arg_PROPERTIES})
endfunction()
