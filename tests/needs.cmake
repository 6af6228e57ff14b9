# What a test says where a tool that it needs is missing, for the tools that
# more than one place needs: the test programs get each as a definition of
# the same name (test-support's), and the configure says the same where it
# stops for want of one. Each names the Debian package that ./check
# installs (its list is the one that names every package the tests need).
# The MinGW-w64 compiler, by the name that its toolchain file gives it.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake PERIMETER_MINGW_CXX_NAME
    REGEX "^set\\(CMAKE_CXX_COMPILER ")
string(REGEX REPLACE "^set\\(CMAKE_CXX_COMPILER ([^ )]+)\\)$" "\\1" PERIMETER_MINGW_CXX_NAME
    "${PERIMETER_MINGW_CXX_NAME}")
set(PERIMETER_NEEDS_MINGW
    "${PERIMETER_MINGW_CXX_NAME} (install the Debian package g++-mingw-w64-i686)")
set(PERIMETER_NEEDS_WINE
    "wine (install the Debian packages wine and wine32:i386, after dpkg --add-architecture i386)")
set(PERIMETER_NEEDS_NINJA "ninja (install the Debian package ninja-build)")
set(PERIMETER_NEEDS_XVFB "Xvfb, for a virtual display (install the Debian package xvfb)")
set(PERIMETER_NEEDS_GOOGLETEST "install the Debian package googletest")

#   perimeter_missing(WHY): WHY, as a warning. Whether every test is required
#                           is the tests' to decide as they run
#                           (require::required, tests/support/require.hpp):
#                           there a test that needs what is missing fails.
function(perimeter_missing why)
    message(WARNING "perimeter: ${why}")
endfunction()
