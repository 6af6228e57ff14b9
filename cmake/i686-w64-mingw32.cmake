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
