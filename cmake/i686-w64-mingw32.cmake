# Cross-builds the 32-bit Windows console program with Debian's MinGW-w64
# compiler (package g++-mingw-w64-i686):
#   cmake --preset windows   or   cmake -S . -B build --toolchain cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The POSIX threads variant, as MSYS2's MINGW32 GCC is: the Windows side of
# the tests is GoogleTest, which needs std::mutex, and the win32 variant has none.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs what this build makes (the `run` target, the tests), where it is
# found; without it, `run` says that it cannot.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(PERIMETER_WINE wine)
    if(PERIMETER_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PERIMETER_WINE})
    endif()
endif()

# A developer build's clang-tidy (CMAKE_CXX_CLANG_TIDY, from the dev preset)
# reads this compiler's commands as clang would: for the MinGW-w64 target,
# with this compiler's C++ library and Windows headers, which it is told
# where to find (as the compiler lists them), and clang's own headers in
# place of GCC's (include, include-fixed).
if(CMAKE_CXX_CLANG_TIDY AND NOT CMAKE_CXX_CLANG_TIDY MATCHES "--target=")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
        OUTPUT_VARIABLE perimeter_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -x c++ -E -v -
        INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE perimeter_search)
    string(REGEX REPLACE ".*#include <\\.\\.\\.> search starts here:\n(.*)End of search list.*" "\\1"
        perimeter_search "${perimeter_search}")
    string(REGEX REPLACE "[ \n]+" ";" perimeter_search "${perimeter_search}")
    file(REAL_PATH "${perimeter_gcc_include}" perimeter_gcc_include)
    list(APPEND CMAKE_CXX_CLANG_TIDY --extra-arg=--target=${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32
        --extra-arg=-nostdlibinc)
    foreach(dir IN LISTS perimeter_search)
        if(dir)
            file(REAL_PATH "${dir}" dir)
            if(NOT dir STREQUAL perimeter_gcc_include AND NOT dir MATCHES "/include-fixed$")
                list(APPEND CMAKE_CXX_CLANG_TIDY --extra-arg=-isystem${dir})
            endif()
        endif()
    endforeach()
endif()
