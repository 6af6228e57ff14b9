// The Windows tests need the MinGW-w64 cross compiler, and most need Wine.
// Where one is missing they are skipped with the reason; with
// PERIMETER_REQUIRE_WINDOWS set, as CI sets it, they fail instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#define PERIMETER_REQUIRE(path, what)                                                       \
    do {                                                                                    \
        if (std::string(path).empty()) {                                                    \
            if (std::getenv("PERIMETER_REQUIRE_WINDOWS") != nullptr) {                      \
                FAIL() << (what) << " was not found, and the Windows tests are required";   \
            }                                                                               \
            GTEST_SKIP() << (what) << " was not found";                                     \
        }                                                                                   \
    } while (false)
