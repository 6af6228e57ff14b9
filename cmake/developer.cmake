# Developer mode, as CMakeLists.txt includes it where PERIMETER_DEVELOPER_MODE
# is on: everything a developer adds on top of the plain build, each concern
# in a room of its own. Someone who only builds the program never reads these.
# Static analysis is CMake's own: the dev preset sets CMAKE_CXX_CLANG_TIDY
# and CMAKE_CXX_CPPCHECK, so that every source compiled is analysed and a
# finding fails its compile.
#   cmake/warnings.cmake       the compilers' warnings, as errors
#   cmake/workflow-lint.cmake  the hosted CI's workflow files, linted
#   cmake/windows-cross.cmake  on a Linux host, the cross build for Windows
#                              that the tests run under Wine
#   tests/                     the tests (tests/windows/ on a Windows target)
include(${CMAKE_CURRENT_LIST_DIR}/warnings.cmake)

if(NOT CMAKE_CROSSCOMPILING)
    # Where the tools are, unless the configure is told: PERIMETER_TOOLS_DIR
    # from the environment (as ./check sets it), else
    # ~/.local/share/perimeter-tools (.ci/tools' default), else
    # /opt/perimeter-tools where that holds them.
    if(DEFINED ENV{XDG_DATA_HOME})
        set(perimeter_tools $ENV{XDG_DATA_HOME}/perimeter-tools)
    else()
        set(perimeter_tools $ENV{HOME}/.local/share/perimeter-tools)
    endif()
    if(DEFINED ENV{PERIMETER_TOOLS_DIR})
        set(perimeter_tools $ENV{PERIMETER_TOOLS_DIR})
    elseif(NOT IS_DIRECTORY ${perimeter_tools} AND IS_DIRECTORY /opt/perimeter-tools)
        set(perimeter_tools /opt/perimeter-tools)
    endif()
    set(PERIMETER_TOOLS_DIR ${perimeter_tools}
        CACHE PATH "Where .ci/tools installs the tools that Debian lacks")

    include(${CMAKE_CURRENT_LIST_DIR}/workflow-lint.cmake)
endif()

enable_testing()
# cppcheck analyses the program, which has been made by now; it cannot read
# GoogleTest's macros, so the tests are clang-tidy's alone.
set(CMAKE_CXX_CPPCHECK "")
if(WIN32)
    # The Windows side of the tests: Windows programs, run natively on a
    # Windows host, and under Wine in the cross build that a Linux
    # developer build makes.
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${PROJECT_BINARY_DIR}/tests/windows)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests ${PROJECT_BINARY_DIR}/tests)
endif()
