# Static analysis, clang-tidy on every source and cppcheck on the program:
# required on a Linux host, used where found on a Windows host. The cross
# build from Linux with MinGW-w64 runs clang-tidy too, for the MinGW-w64
# target (below), so that the Windows side's sources (the Win32 code of
# tests/windows and tests/support/child_windows.cpp) are analysed as well;
# cppcheck runs on the program in the native build.
#
# The analysis has targets of its own, beside the ones it analyses, and the
# target `analysis` gathers them: the default build (what `cmake --build`
# and the test workflows build, and CI with them) analyses every source, and
# one that builds only what a few tests need (the `linux` build preset)
# compiles an edited file without waiting for its analysis.
# perimeter_analyse(TARGET SOURCE...) adds TARGET.analysis: SOURCEs, compiled
# as TARGET compiles them (without optimising: only the findings count),
# through clang-tidy, and cppcheck for the program. Where this build
# analyses nothing, it adds nothing.
function(perimeter_analyse target)
    if(NOT PERIMETER_TIDY_COMMAND)
        return()
    endif()
    add_library(${target}.analysis OBJECT EXCLUDE_FROM_ALL ${ARGN})
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
        set_property(TARGET ${target}.analysis PROPERTY ${property}
            "$<TARGET_PROPERTY:${target},${property}>")
    endforeach()
    # and its libraries' too: headers that they mark as the system's (as
    # GoogleTest's are, where it is built here) are the system's here too.
    target_link_libraries(${target}.analysis PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
    target_compile_options(${target}.analysis PRIVATE -O0)
    set_target_properties(${target}.analysis PROPERTIES CXX_CLANG_TIDY "${PERIMETER_TIDY_COMMAND}")
    if(target STREQUAL "perimeter" AND PERIMETER_CPPCHECK_COMMAND)
        set_target_properties(${target}.analysis PROPERTIES
            CXX_CPPCHECK "${PERIMETER_CPPCHECK_COMMAND}")
    endif()
    add_dependencies(analysis ${target}.analysis)
endfunction()

if(CMAKE_CROSSCOMPILING)
    if(NOT (MINGW AND CMAKE_HOST_UNIX))
        return()
    endif()
    # clang-tidy reads the MinGW-w64 compiler's command as clang would: for
    # the MinGW-w64 target, with that compiler's C++ library and Windows
    # headers, which it is told where to find (as the compiler lists them),
    # and clang's own headers in place of GCC's (include, include-fixed).
    find_program(PERIMETER_CLANG_TIDY clang-tidy REQUIRED)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
        OUTPUT_VARIABLE perimeter_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -x c++ -E -v -
        INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE perimeter_search)
    string(REGEX REPLACE ".*#include <\\.\\.\\.> search starts here:\n(.*)End of search list.*" "\\1"
        perimeter_search "${perimeter_search}")
    string(REGEX REPLACE "[ \n]+" ";" perimeter_search "${perimeter_search}")
    file(REAL_PATH "${perimeter_gcc_include}" perimeter_gcc_include)
    set(PERIMETER_TIDY_COMMAND "${PERIMETER_CLANG_TIDY}" --warnings-as-errors=*
        --extra-arg=--target=${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32 --extra-arg=-nostdlibinc)
    foreach(dir IN LISTS perimeter_search)
        if(dir)
            file(REAL_PATH "${dir}" dir)
            if(NOT dir STREQUAL perimeter_gcc_include AND NOT dir MATCHES "/include-fixed$")
                list(APPEND PERIMETER_TIDY_COMMAND --extra-arg=-isystem${dir})
            endif()
        endif()
    endforeach()
    add_custom_target(analysis ALL)
    perimeter_analyse(perimeter ${PROJECT_SOURCE_DIR}/src/main.cpp)
    return()
endif()
set(perimeter_need_tools REQUIRED)
if(CMAKE_HOST_WIN32)
    set(perimeter_need_tools "")
endif()
find_program(PERIMETER_CLANG_TIDY clang-tidy ${perimeter_need_tools})
find_program(PERIMETER_CPPCHECK cppcheck ${perimeter_need_tools})
if(PERIMETER_CLANG_TIDY)
    set(PERIMETER_TIDY_COMMAND "${PERIMETER_CLANG_TIDY}" --warnings-as-errors=*)
endif()
if(PERIMETER_CPPCHECK)
    set(PERIMETER_CPPCHECK_COMMAND "${PERIMETER_CPPCHECK}" --quiet --inline-suppr
        --error-exitcode=1 --enable=warning,style,performance,portability)
endif()
if(CMAKE_HOST_WIN32)
    # Visual Studio's generator runs neither from CMake's properties;
    # Ninja does. A Windows host keeps them on the targets themselves.
    set_target_properties(perimeter PROPERTIES CXX_CLANG_TIDY "${PERIMETER_TIDY_COMMAND}"
        CXX_CPPCHECK "${PERIMETER_CPPCHECK_COMMAND}")
    set(PERIMETER_TIDY_COMMAND "")
else()
    add_custom_target(analysis ALL)
    perimeter_analyse(perimeter ${PROJECT_SOURCE_DIR}/src/main.cpp)
endif()
