# What a test says where a tool that it needs is missing, for the tools that
# more than one place needs: the test programs get each as a definition of
# the same name (test-support's), and the check of the suite's make-up
# (tests/CMakeLists.txt) says the same. ./check installs every package.
set(PERIMETER_NEEDS_MINGW
    "i686-w64-mingw32-g++-posix (install the Debian package g++-mingw-w64-i686)")
set(PERIMETER_NEEDS_WINE
    "wine (install the Debian packages wine and wine32:i386, after dpkg --add-architecture i386)")
set(PERIMETER_NEEDS_NINJA "ninja (install the Debian package ninja-build)")
set(PERIMETER_NEEDS_XVFB "Xvfb, for a virtual display (install the Debian package xvfb)")
