# The msvc-dev preset's toolchain: vcpkg's, from the VCPKG_ROOT that Visual
# Studio's Developer PowerShell and Prompt set, so that vcpkg installs what
# vcpkg.json asks for (GoogleTest) at configure time, built for 32-bit x86
# and the static C runtime that the program links (x86-windows-static).
if(NOT EXISTS "$ENV{VCPKG_ROOT}/scripts/buildsystems/vcpkg.cmake")
    message(FATAL_ERROR "perimeter: msvc-dev gets GoogleTest from vcpkg, and VCPKG_ROOT \
(\"$ENV{VCPKG_ROOT}\") names no vcpkg: run it in an x86 Developer PowerShell or Prompt for \
Visual Studio 2026 or 2022 with its vcpkg component, or set VCPKG_ROOT to a clone of vcpkg")
endif()
set(VCPKG_TARGET_TRIPLET x86-windows-static CACHE STRING "vcpkg's triplet for the tests")
include("$ENV{VCPKG_ROOT}/scripts/buildsystems/vcpkg.cmake")
