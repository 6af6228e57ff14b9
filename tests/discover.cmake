# The tests of one test program, handed to CTest as a test run starts (a file
# of the tree's TEST_INCLUDE_FILES, which tests/add-test.cmake writes for each
# program, sets what this reads): the program lists its tests in GoogleTest's
# own JSON (--gtest_list_tests with --gtest_output=json:FILE, since
# GoogleTest 1.8.1), and each becomes the CTest test NAME.Suite.Test, which
# runs it alone, DISABLED_ prefix or not. A program that lists no tests
# stops the run. The listing is kept beside the program until the program
# changes. How CTest tells a skip: tests/add-test.cmake.
#   perimeter_name        NAME
#   perimeter_command     the program, after its emulator where it has one
#   perimeter_program     the program's file
#   perimeter_directory   where its tests run
#   perimeter_listing     the file that keeps its tests for CTest
#   perimeter_properties  each test's properties, as set_tests_properties' arguments
#   perimeter_timeout     how long the listing may take, in seconds (fixed:
#                         it only lists)
# CTest's limit for each test is the one guard against a hang (the child
# driver's waits are verdicts, tests/support/child.hpp): 600 s, sized for a
# slow, busy machine of two cores (a build in a copy of the sources,
# configure and all), scaled by PERIMETER_TIME_SCALE as CTest finds it when
# it reads its tests, a factor such as 3 or 1.5 (at most three digits after
# the point) that a slower machine sets for its test run. CTest then fails
# the test as "Timeout" and ends it with all it holds
# (child::platform::contain).
set(scale "$ENV{PERIMETER_TIME_SCALE}")
if(scale STREQUAL "")
    set(scale 1)
endif()
if(NOT scale MATCHES "^([0-9]+)([.]([0-9]([0-9][0-9]?)?))?$")
    message(FATAL_ERROR "PERIMETER_TIME_SCALE=${scale}: not a factor such as 3 or 1.5")
endif()
string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 thousandths)
math(EXPR thousandths "${CMAKE_MATCH_1} * 1000 + 1${thousandths} - 1000")
if(thousandths EQUAL 0)
    message(FATAL_ERROR "PERIMETER_TIME_SCALE=${scale}: a factor of 0")
endif()
math(EXPR perimeter_test_timeout "(600 * ${thousandths} + 999) / 1000")

if(NOT EXISTS "${perimeter_program}")
    # Not built yet: CTest shows a test that cannot start.
    add_test("${perimeter_name}.NOT_BUILT" "${perimeter_name}.NOT_BUILT")
    return()
endif()
# Listed again where the program, this file, or the file that sets what this
# reads (its properties, rewritten by a configure that changes them) is newer.
if(NOT EXISTS "${perimeter_listing}" OR NOT "${perimeter_listing}" IS_NEWER_THAN "${perimeter_program}"
        OR NOT "${perimeter_listing}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
        OR NOT "${perimeter_listing}" IS_NEWER_THAN "${CMAKE_PARENT_LIST_FILE}")
    # A name relative to where it runs, which is the same file to a Windows
    # program under Wine.
    get_filename_component(json "${perimeter_listing}" NAME_WLE)
    set(json "${json}.json")
    file(REMOVE "${perimeter_directory}/${json}")
    execute_process(COMMAND ${perimeter_command} --gtest_list_tests "--gtest_output=json:${json}"
        WORKING_DIRECTORY "${perimeter_directory}" TIMEOUT ${perimeter_timeout}
        OUTPUT_VARIABLE listed ERROR_VARIABLE error RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT EXISTS "${perimeter_directory}/${json}")
        message(FATAL_ERROR "${perimeter_name} did not list its tests within ${perimeter_timeout} s \
(status: ${status}): ${listed}${error}")
    endif()
    file(READ "${perimeter_directory}/${json}" listed)
    file(REMOVE "${perimeter_directory}/${json}")
    string(JSON count GET "${listed}" tests)
    if(count EQUAL 0)
        message(FATAL_ERROR "${perimeter_name} lists no tests: a test program that CTest would run \
nothing of")
    endif()
    set(tests "")
    string(JSON suites LENGTH "${listed}" testsuites)
    math(EXPR last_suite "${suites} - 1")
    foreach(i RANGE ${last_suite})
        string(JSON suite GET "${listed}" testsuites ${i} name)
        string(JSON count LENGTH "${listed}" testsuites ${i} testsuite)
        math(EXPR last_test "${count} - 1")
        foreach(j RANGE ${last_test})
            string(JSON test GET "${listed}" testsuites ${i} testsuite ${j} name)
            string(REGEX REPLACE "^DISABLED_" "" shown "${suite}.${test}")
            string(REGEX REPLACE "\\.DISABLED_" "." shown "${shown}")
            set(command "")
            foreach(part IN LISTS perimeter_command)
                string(APPEND command " [==[${part}]==]")
            endforeach()
            string(APPEND tests "add_test([==[${perimeter_name}.${shown}]==]${command} \
[==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests)\n\
set_tests_properties([==[${perimeter_name}.${shown}]==] PROPERTIES \
WORKING_DIRECTORY [==[${perimeter_directory}]==] ${perimeter_properties} \
TIMEOUT \${perimeter_test_timeout})\n")
        endforeach()
    endforeach()
    file(WRITE "${perimeter_listing}" "${tests}")
endif()
include("${perimeter_listing}")
