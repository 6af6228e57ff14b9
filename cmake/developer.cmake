# Developer mode, as CMakeLists.txt includes it where PERIMETER_DEVELOPER_MODE
# is on: everything a developer adds on top of the plain build, each concern
# in a room of its own. Someone who only builds the program never reads these.
# Static analysis is CMake's own: the presets that analyse inherit the hidden
# preset `analysis`, which sets CMAKE_CXX_CLANG_TIDY and CMAKE_CXX_CPPCHECK,
# so that every source compiled is analysed and a finding fails its compile.
#   cmake/warnings.cmake       the compilers' warnings, as errors
#   tests/                     the tests of this tree's target system (on
#                              Linux, the hosted CI's workflow files' lint too)
include(${CMAKE_CURRENT_LIST_DIR}/warnings.cmake)

if(NOT CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    # Where .ci/tools installs the tools that Debian lacks, as it says,
    # unless the configure is told.
    if(NOT PERIMETER_TOOLS_DIR)
        execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/.ci/tools --where
            OUTPUT_VARIABLE perimeter_tools OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        set(PERIMETER_TOOLS_DIR ${perimeter_tools}
            CACHE PATH "Where .ci/tools installs the tools that Debian lacks")
    endif()
    # perimeter_tool(VAR NAME): VAR is the folder of the tool NAME in it, at
    # the version that .ci/tools pins.
    function(perimeter_tool var name)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env PERIMETER_TOOLS_DIR=${PERIMETER_TOOLS_DIR}
            bash ${PROJECT_SOURCE_DIR}/.ci/tools --where ${name}
            OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        set(${var} ${folder} PARENT_SCOPE)
    endfunction()
endif()

# The test programs' libraries (test-support, and GoogleTest where it is
# built here) as thin archives, which name their objects rather than copy
# them: each object is kept once in the tree. GNU's ar and LLVM's, which the
# GCC and Clang builds use, both make them with --thin (binutils 2.38 and
# LLVM 14 and newer).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT MSVC)
    set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qc --thin <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> q --thin <TARGET> <LINK_FLAGS> <OBJECTS>")
endif()

enable_testing()
# cppcheck analyses the program, which has been made by now; it cannot read
# GoogleTest's macros, so the tests are clang-tidy's alone.
set(CMAKE_CXX_CPPCHECK "")
add_subdirectory(${PROJECT_SOURCE_DIR}/tests ${PROJECT_BINARY_DIR}/tests)
