#include "wine.hpp"

#include "text.hpp"

#include <gtest/gtest.h>

namespace wine {

std::string without_prompt(const child::Result& r)
{
    const std::string shown = prompt + " "; // the cursor waits after a blank
    EXPECT_EQ(text::count(r.out, shown), 1U) << r.out;
    std::string rest = r.out;
    const std::size_t at = rest.find(shown);
    if (at != std::string::npos) {
        rest.erase(at, shown.size());
    }
    return rest;
}

child::Options options(const std::string& program, child::Sink sink, const std::string& cwd)
{
    child::Options o;
    o.emulator = {"/bin/sh", PERIMETER_WINE_SH, "exec", PERIMETER_WINE_DIR};
    o.program = program;
    o.env = {"PATH=/usr/bin:/bin"}; // wine.sh sets the locale that Wine needs
    o.cwd = cwd;
    o.sink = sink;
    return o;
}

} // namespace wine
