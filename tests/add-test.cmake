# How a test program is made and its tests handed to CTest, said once, for
# both sides:
#   perimeter_add_test(NAME LABEL SOURCES... [RUNS TARGET...] [TOOLS VAR...]
#                      [DEFINITIONS DEF...] [PROPERTIES PROP VALUE...])
# NAME is a GoogleTest program of SOURCES, on test-support (whose main fails a
# test that skipped itself where PERIMETER_REQUIRE_ALL is set); CTest runs
# each of its tests as NAME.<Suite>.<Test>, labelled LABEL, with the test
# properties PROPERTIES. It is built with the programs RUNS that it starts.
# Each VAR of TOOLS (found by perimeter_find_tool) reaches its sources as the
# definition VAR, the tool's path or "" where it is missing.
# CTest lists the program's tests as a test run starts (once for each build of
# it), so that building it runs nothing: a tree can build its test programs
# where nothing can run them (the release job's Windows tests).
# A test that GoogleTest skips is one that CTest shows as skipped (CMake's
# own reading of GoogleTest's mark). None is left out by its name: one that
# GoogleTest's DISABLED_ prefix would keep back runs as any other, so a test
# that is not to run is removed, not disabled.
# CTest's limit for each test is a guard against a hang, as the child
# driver's are (tests/support/child.hpp), and is scaled alike (see
# perimeter_test_timeouts). The listing's limit (DISCOVERY_TIMEOUT) is fixed
# when the tree is configured, and sized for a slow machine: it only lists.
include(GoogleTest)
function(perimeter_add_test name label)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;RUNS;TOOLS;DEFINITIONS;PROPERTIES")
    add_executable(${name} ${arg_SOURCES})
    foreach(tool IN LISTS arg_TOOLS)
        list(APPEND arg_DEFINITIONS ${tool}="${${tool}}")
    endforeach()
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    target_link_libraries(${name} PRIVATE test-support perimeter-warnings)
    perimeter_unoptimised(${name})
    # Under Ninja, linked after them rather than compiled after them (as
    # add_dependencies has it), which would hold back the program's compiles;
    # the other generators build only targets that a target depends on.
    foreach(program IN LISTS arg_RUNS)
        if(CMAKE_GENERATOR MATCHES "^Ninja")
            set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${program}>)
        else()
            add_dependencies(${name} ${program})
        endif()
    endforeach()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
        PROPERTIES LABELS ${label} DISABLED FALSE ${arg_PROPERTIES})
    perimeter_test_timeouts(${name})
    set_property(TARGET ${name} PROPERTY PERIMETER_TESTS_REGISTERED TRUE)
    get_property(command TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
    list(APPEND command $<TARGET_FILE:${name}>)
    list(JOIN command "|" command)
    set_property(GLOBAL APPEND PROPERTY PERIMETER_TEST_PROGRAMS "${name}|${command}")
endfunction()

# perimeter_test_timeouts(NAME): CTest's limit (TIMEOUT) for each test of the
# program NAME, 1200 s scaled by PERIMETER_TIME_SCALE as CTest finds it when
# it reads its tests (as the test programs read it, so that a factor set for
# one test run scales both), and handed to each test in
# PERIMETER_TEST_TIMEOUT: the driver's every wait gives up in time to end its
# child, with all it started, and to say so, before CTest ends the test.
# CTest ends a test that runs out of time, and the children that its /proc
# still shows as the test's, by their parents (kwsysProcessKill in
# Source/kwsys/ProcessUNIX.c, which cmProcess::OnTimeout calls): not its
# process group, nor what a child started and left behind, as Wine's processes
# and a shell's background jobs are left.
function(perimeter_test_timeouts name)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}-timeouts.cmake)
    file(CONFIGURE OUTPUT ${file} @ONLY CONTENT [[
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
math(EXPR timeout "(1200 * ${thousandths} + 999) / 1000")
foreach(test IN LISTS @name@_TESTS)
    set_tests_properties("${test}" PROPERTIES TIMEOUT ${timeout}
        ENVIRONMENT_MODIFICATION "PERIMETER_TEST_TIMEOUT=set:${timeout}")
endforeach()
]])
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# perimeter_unoptimised(TARGET): a test program, or what they share, built
# for a short compile whatever the build type: the tests run the program,
# which is built as its users build it, and themselves only wait for it;
# optimising GoogleTest's code takes most of each compile's time. MinGW-w64
# compiles without optimisation (at -O1 it takes half as long again); the
# native compilers at -O1, which takes a tenth longer than -O0 and leaves a
# third of its bytes. The programs' symbols are stripped at their link:
# they serve nobody, and would take as much room as the code.
function(perimeter_unoptimised target)
    if(MINGW)
        target_compile_options(${target} PRIVATE -O0)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -O1)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_link_options(${target} PRIVATE -s)
    endif()
endfunction()

# perimeter_find_tool(VAR NAME [find_program's options...]): VAR is the path
# of the program NAME, or "" where it is missing (so that a test skips, or
# fails where every need is required, and says what to install).
function(perimeter_find_tool var name)
    find_program(${var} ${name} ${ARGN})
    if(NOT ${var})
        set(${var} "" PARENT_SCOPE)
    endif()
endfunction()

# perimeter_check_registered(FOLDER), at the end of the tests' folder: that
# every program built on test-support under FOLDER is made by
# perimeter_add_test: one that is not would have its tests never run.
function(perimeter_check_registered folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        get_target_property(registered ${target} PERIMETER_TESTS_REGISTERED)
        if(type STREQUAL "EXECUTABLE" AND "test-support" IN_LIST libraries AND NOT registered)
            message(FATAL_ERROR "perimeter: ${target} is a test program whose tests CTest would \
never run: make it with perimeter_add_test (tests/add-test.cmake)")
        endif()
    endforeach()
    get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS folders)
        perimeter_check_registered(${sub})
    endforeach()
endfunction()

# perimeter_check_whole_runs(LABEL): the tree's test that CTest runs every test of
# each of its test programs (tests/registered.cmake).
function(perimeter_check_whole_runs label)
    get_property(programs GLOBAL PROPERTY PERIMETER_TEST_PROGRAMS)
    list(JOIN programs "\n" programs)
    set(file ${CMAKE_BINARY_DIR}/tests/test-programs-$<CONFIG>.txt)
    file(GENERATE OUTPUT ${file} CONTENT "${programs}\n")
    add_test(NAME tests.EveryTestOfEachProgramIsRegistered
        COMMAND ${CMAKE_COMMAND} -D CTEST=${CMAKE_CTEST_COMMAND} -D TREE=${CMAKE_BINARY_DIR}
            -D CONFIG=$<CONFIG> -D PROGRAMS=${file}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/registered.cmake)
    set_tests_properties(tests.EveryTestOfEachProgramIsRegistered PROPERTIES LABELS ${label})
    if(CMAKE_CROSSCOMPILING AND PERIMETER_WINE)
        # Under Wine, after the fixture's server has started.
        set_tests_properties(tests.EveryTestOfEachProgramIsRegistered PROPERTIES
            FIXTURES_REQUIRED wine-prefix)
    endif()
endfunction()
