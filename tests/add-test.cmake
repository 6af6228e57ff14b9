# How a test program is made and its tests handed to CTest, said once, for
# both sides:
#   perimeter_add_test(NAME LABEL SOURCES... [RUNS TARGET...] [TOOLS VAR...]
#                      [DEFINITIONS DEF...] [PROPERTIES PROP VALUE...])
# NAME is a GoogleTest program of SOURCES, on test-support (whose main fails a
# test that skipped itself where every test is required); CTest runs
# each of its tests as NAME.<Suite>.<Test>, labelled LABEL, with the test
# properties PROPERTIES (a value may be a list). It is built with the
# programs RUNS that it starts.
# Each VAR of TOOLS (found by perimeter_find_tool) reaches its sources as the
# definition VAR, the tool's path or "" where it is missing.
# CTest lists the program's tests as a test run starts (once for each build of
# it: tests/discover.cmake), so that building it runs nothing: a tree can
# build its test programs where nothing can run them (the release job's
# Windows tests).
# A test that GoogleTest skips is one that CTest shows as skipped, by the
# status that test-support's main ends with then (require::skipped_status,
# read here from support/require.hpp), and only by it: where every test is
# required, that main fails a skipped test, and a failure is never read as a
# skip. GoogleTest's mark in the output, which CMake's gtest_discover_tests
# has CTest read (and which CTest reads before the status), is not: a test
# that fails may carry it too (the output of a program that it runs). None
# is left out by its name: one that GoogleTest's DISABLED_ prefix would keep
# back runs as any other, so a test that is not to run is removed, not
# disabled.
# CTest's limit for each test, the one guard against a hang, is set as
# discover.cmake lists the tests.
set(perimeter_discover ${CMAKE_CURRENT_LIST_DIR}/discover.cmake)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/support/require.hpp perimeter_skipped_status
    REGEX "skipped_status = [0-9]+;")
string(REGEX MATCH "= ([0-9]+)" perimeter_skipped_status "${perimeter_skipped_status}")
set(perimeter_skipped_status ${CMAKE_MATCH_1})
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
    # Each test's properties, as tests/discover.cmake hands them to
    # set_tests_properties: one bracket argument a value, so that a list
    # stays one value.
    set(properties LABELS ${label} SKIP_RETURN_CODE ${perimeter_skipped_status} ${arg_PROPERTIES})
    set(written "")
    while(properties)
        list(POP_FRONT properties key value)
        string(APPEND written " ${key} [==[${value}]==]")
    endwhile()
    get_property(command TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
    list(APPEND command $<TARGET_FILE:${name}>)
    # What a test run reads: for each configuration, the file that sets
    # what discover.cmake needs; the tree's include file picks the one of
    # the run's configuration.
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${name}-tests)
    file(GENERATE OUTPUT ${base}-$<CONFIG>.cmake CONTENT "set(perimeter_name [==[${name}]==])
set(perimeter_command [==[${command}]==])
set(perimeter_program [==[$<TARGET_FILE:${name}>]==])
set(perimeter_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(perimeter_listing [==[${base}-listed-$<CONFIG>.cmake]==])
set(perimeter_properties [===[${written}]===])
set(perimeter_timeout 300)
include([==[${perimeter_discover}]==])
")
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(multi_config)
        file(WRITE ${base}.cmake "include([==[${base}-]==]\${CTEST_CONFIGURATION_TYPE}.cmake)\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}.cmake)
    else()
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}-${CMAKE_BUILD_TYPE}.cmake)
    endif()
    set_property(TARGET ${name} PROPERTY PERIMETER_TESTS_REGISTERED TRUE)
endfunction()

# perimeter_unoptimised(TARGET): a test program, a helper that the tests
# start, or what they share, built for a short compile whatever the build
# type: the tests run the program, which is built as its users build it, and
# themselves only wait for it; optimising GoogleTest's code takes most of
# each compile's time. GCC and Clang compile at -O1, which takes a tenth
# longer than -O0 and leaves a quarter to a third of its bytes (MinGW-w64's
# -O0 objects are a megabyte each). The programs' symbols are stripped at
# their link: they serve nobody, and would take as much room as the code.
function(perimeter_unoptimised target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -O1)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_options(${target} PRIVATE -s)
        endif()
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
