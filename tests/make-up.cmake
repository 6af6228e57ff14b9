# The suite's make-up: whether each group of tests that proves the product
# ran in this test run, by the groups' names, not by counting tests. CTest
# runs it after every test (the fixture cleanup `make-up.check`, set up in
# CMakeLists.txt beside it), and reads the GoogleTest report that each test
# leaves in REPORTS, a file named after the test:
#   cmake -D REPORTS=DIR -D GROUPS=FILE -P make-up.cmake
# GROUPS holds one line for each group that this build must run:
#   group(START WHAT PROGRAM WHY_NOT)
# START begins the names of its tests, WHAT says what they prove, PROGRAM is
# the test program that holds them, and WHY_NOT says why this machine cannot
# build or run them ("" where its tools are at hand).
#
# A group ran where one of its tests ran and was not skipped. A group that
# did not run fails the check, which says why: not built, or built and not
# run (filtered away, or left out of the suite's list of tests). Where it
# could not run for want of a tool (its tests skipped themselves, or WHY_NOT
# says why), the check is skipped. Where PERIMETER_REQUIRE_ALL is set, as
# ./check and CI set it, nothing may be left out: such a group, and any one
# test that skipped itself, fail the check. It checks only where
# PERIMETER_WHOLE_SUITE is set, as the test workflows' test presets set it:
# a run of a few tests leaves the other groups out on purpose (and where
# PERIMETER_REQUIRE_ALL is set, the check then fails: that is no whole run).
#
# Before the run's first test (the fixture setup `make-up.start`), the
# reports of an earlier run go, so that a group that has since vanished does
# not count as run:
#   cmake -D REPORTS=DIR -D START=ON -P make-up.cmake
cmake_minimum_required(VERSION 3.25)
# GoogleTest's mark of a skipped test, which CTest reads (the property
# SKIP_REGULAR_EXPRESSION of make-up.check, as CMake gives every
# GoogleTest test).
set(skipped_mark "[  SKIPPED ] ")
set(required FALSE)
if(NOT "$ENV{PERIMETER_REQUIRE_ALL}" STREQUAL "")
    set(required TRUE)
endif()

if(START)
    if(NOT DEFINED REPORTS OR REPORTS STREQUAL "")
        message(FATAL_ERROR "make-up: usage: cmake -D REPORTS=DIR -D START=ON -P make-up.cmake")
    endif()
    file(REMOVE_RECURSE "${REPORTS}")
    return()
endif()
if("$ENV{PERIMETER_WHOLE_SUITE}" STREQUAL "")
    string(CONCAT why "make-up: not checked, since only a part of the suite may have been asked "
                      "for (PERIMETER_WHOLE_SUITE is not set; the test workflows set it)")
    if(required)
        message(FATAL_ERROR "${why}, and PERIMETER_REQUIRE_ALL is set: that is no whole run")
    endif()
    message("${why}")
    return()
endif()
foreach(input REPORTS GROUPS)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "make-up: usage: cmake -D REPORTS=DIR -D GROUPS=FILE -P make-up.cmake")
    endif()
endforeach()

# The tests that left a report, by name, and those of them that ran.
string(REGEX REPLACE "([][*?])" "[\\1]" reports_pattern "${REPORTS}")
file(GLOB_RECURSE reports RELATIVE "${REPORTS}" "${reports_pattern}/*.xml")
set(reported "")
set(ran "")
set(skipped "")
foreach(report IN LISTS reports)
    string(REGEX REPLACE "\\.xml$" "" test "${report}")
    list(APPEND reported "${test}")
    file(READ "${REPORTS}/${report}" xml)
    if(xml MATCHES "<testcase [^>]*result=\"completed\"")
        list(APPEND ran "${test}")
    elseif(xml MATCHES "<testcase [^>]*result=\"skipped\"")
        list(APPEND skipped "${test}")
    endif()
endforeach()

# Whether a test of `names` begins with `start`.
function(any_begins names start out)
    set(${out} FALSE PARENT_SCOPE)
    foreach(name IN LISTS ${names})
        string(FIND "${name}" "${start}" at)
        if(at EQUAL 0)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

set(lines "")
set(faults 0)
set(wants 0)
function(group start what program why_not)
    any_begins(ran "${start}" has_run)
    any_begins(reported "${start}" has_report)
    if(has_run)
        set(state "ran")
    elseif(has_report)
        set(state "SKIPPED: its tests skipped themselves, for want of a tool (see their output)")
        math(EXPR wants "${wants} + 1")
    elseif(NOT why_not STREQUAL "")
        set(state "NOT RUN: ${why_not}")
        math(EXPR wants "${wants} + 1")
    elseif(NOT EXISTS "${program}")
        set(state "NOT BUILT: ${program} is missing")
        math(EXPR faults "${faults} + 1")
    else()
        set(state "NOT RUN: its tests were filtered away, or left out of the suite's list of tests")
        math(EXPR faults "${faults} + 1")
    endif()
    string(APPEND lines "  ${start}*, ${what}: ${state}\n")
    set(lines "${lines}" PARENT_SCOPE)
    set(faults ${faults} PARENT_SCOPE)
    set(wants ${wants} PARENT_SCOPE)
endfunction()
include("${GROUPS}")

set(said "make-up: the groups of tests that prove the product, in this run:\n${lines}")
if(faults GREATER 0)
    message(FATAL_ERROR "${said}make-up: ${faults} of them did not run")
elseif(wants GREATER 0 AND required)
    message(FATAL_ERROR "${said}make-up: ${wants} of them could not run here, "
                        "and PERIMETER_REQUIRE_ALL is set")
elseif(required AND NOT skipped STREQUAL "")
    # (each test on a line of its own, as CMake leaves a list unfolded)
    list(JOIN skipped "\n  " skipped)
    message(FATAL_ERROR "${said}make-up: skipped where PERIMETER_REQUIRE_ALL is set:\n  ${skipped}")
elseif(wants GREATER 0)
    message("${said}${skipped_mark}${wants} of them could not run here")
else()
    message("${said}make-up: every group ran")
endif()
