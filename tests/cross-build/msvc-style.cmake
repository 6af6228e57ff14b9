# Configures the project as an MSVC-style build for Windows, with Debian's
# clang-cl, lld-link, llvm-rc and llvm-mt (llvm-tools.cmake), so that
# a test can read the command lines CMake hands such a build, and build its
# resources. Debian has no
# MSVC runtime or Windows SDK libraries: the compiler checks are skipped, and
# CMake's own probe of the compiler links without libraries, to no program
# that runs. PERIMETER_MSVC_TARGET picks the target (32-bit x86 by default).
set(CMAKE_SYSTEM_NAME Windows)
if(NOT PERIMETER_MSVC_TARGET)
    set(PERIMETER_MSVC_TARGET i686-pc-windows-msvc)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/llvm-tools.cmake)
foreach(tool PERIMETER_CLANG_CL PERIMETER_LLD_LINK PERIMETER_LLVM_RC PERIMETER_LLVM_MT)
    if(NOT ${tool})
        message(FATAL_ERROR "perimeter: ${tool} was not found beside ${PERIMETER_LLVM_CLANG} \
(install the Debian packages clang, lld and llvm)")
    endif()
endforeach()
set(CMAKE_C_COMPILER ${PERIMETER_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${PERIMETER_MSVC_TARGET})
set(CMAKE_CXX_COMPILER ${PERIMETER_CLANG_CL})
set(CMAKE_CXX_COMPILER_TARGET ${PERIMETER_MSVC_TARGET})
set(CMAKE_LINKER ${PERIMETER_LLD_LINK})
set(CMAKE_RC_COMPILER ${PERIMETER_LLVM_RC})
# The Windows headers that the resource scripts include, MinGW-w64's (which
# comes with its compiler), in place of the SDK's.
set(CMAKE_RC_FLAGS_INIT "-I /usr/share/mingw-w64/include")
set(CMAKE_MT ${PERIMETER_LLVM_MT})
set(CMAKE_EXE_LINKER_FLAGS_INIT "/nodefaultlib /force:unresolved")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_C_COMPILER_WORKS TRUE)
set(CMAKE_CXX_COMPILER_WORKS TRUE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
