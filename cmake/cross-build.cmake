# Developer mode also cross-builds the Windows executable and the
# Windows side of the tests, with the same sources and checks, into
# cross/ of this build tree, where the MinGW-w64 compiler is found;
# this build's tests run them under Wine, in wine/ of this build tree.
option(PERIMETER_TEST_WINDOWS "Also cross-build for Windows and test that build" ON)
set(PERIMETER_CROSS_DIR ${CMAKE_BINARY_DIR}/cross)
set(PERIMETER_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
set(PERIMETER_TEST_REPORTS ${CMAKE_BINARY_DIR}/tests/reports) # GoogleTest's, one per test
set(PERIMETER_WINDOWS_TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake)
if(PERIMETER_TEST_WINDOWS)
    find_program(PERIMETER_MINGW_CXX i686-w64-mingw32-g++-posix)
endif()
if(PERIMETER_TEST_WINDOWS AND PERIMETER_MINGW_CXX)
    include(ExternalProject)
    # With this build's clang-tidy (the toolchain file tells it the target);
    # cppcheck analyses the program in this build.
    string(REPLACE ";" "|" tidy "${CMAKE_CXX_CLANG_TIDY}")
    ExternalProject_Add(perimeter-cross
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${PERIMETER_CROSS_DIR}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${PERIMETER_WINDOWS_TOOLCHAIN}
            -DCMAKE_BUILD_TYPE=Release
            -DPERIMETER_DEVELOPER_MODE=ON
            -DPERIMETER_WINE_DIR=${PERIMETER_WINE_DIR}
            -DPERIMETER_TEST_REPORTS=${PERIMETER_TEST_REPORTS}
            -DCMAKE_CXX_CLANG_TIDY=${tidy}
        LIST_SEPARATOR |
        STEP_TARGETS configure
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
endif()
