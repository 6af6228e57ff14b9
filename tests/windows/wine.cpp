/*
 * Builds the settings for starting programs under Wine and turns what they print into values that
 * tests can compare. A driver run goes from options(), which takes in display(), through
 * child::run to a Report, whose facts are then looked up by name. The functions share no mutable
 * state.
 */
#include "wine.hpp"

#include "files.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace wine {

std::string without_prompt(const child::Result& r)
{
    const std::string shown = prompt + " "; // the cursor waits after a blank
    // A failed EXPECT_EQ does not end the function, so the search below must still cope with a
    // missing prompt.
    EXPECT_EQ(text::count(r.out, shown), 1U) << r.out;
    std::string rest = r.out;
    const std::size_t at = rest.find(shown);
    if (at != std::string::npos) {
        rest.erase(at, shown.size());
    }
    return rest;
}

std::string display()
{
    std::string text = files::read(PERIMETER_DISPLAY_FILE);
    // A line end left in would become part of the DISPLAY value.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

child::Options options(const std::string& program, std::vector<std::string> args,
                       child::Sink sink, const std::string& cwd)
{
    child::Options o;
    o.emulator = {PERIMETER_WINE};
    o.program = program;
    o.args = std::move(args);
    // The empty right side of WINEDLLOVERRIDES disables both libraries, which keeps Wine from
    // offering to install Mono and Gecko.
    o.env = {std::string("WINEPREFIX=") + PERIMETER_WINEPREFIX, "WINEDEBUG=-all",
             "WINEDLLOVERRIDES=mscoree,mshtml=", "PATH=/usr/bin:/bin", "LC_ALL=C"};
    const std::string x = display();
    if (!x.empty()) {
        o.env.push_back("DISPLAY=" + x);
    }
    o.cwd = cwd;
    o.sink = sink;
    return o;
}

std::string windows_path(const std::string& path)
{
    // The path must be absolute: "/tmp/a" gives "Z:\tmp\a", but "a" gives "Z:a", relative to the
    // drive's current folder.
    std::string name = "Z:" + path; // Wine's drive Z: is the root folder
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string Report::fact(const std::string& name) const
{
    for (const auto& [key, value] : facts) {
        if (key == name) {
            return value;
        }
    }
    return "(not reported)";
}

std::vector<std::string> Report::all(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : facts) {
        if (key == name) {
            values.push_back(value);
        }
    }
    return values;
}

Report drive(const std::vector<std::string>& args)
{
    const child::Result r = child::run(options(PERIMETER_WINDOWS_DRIVER, args));
    Report seen;
    seen.exit_code = r.exit_code;
    seen.text = r.out + r.err;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // getline drops only the "\n" of a Windows line end.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only the first space splits: "k a b" gives "k" and "a b", while "k" alone gets an empty
        // value.
        const std::size_t space = line.find(' ');
        seen.facts.emplace_back(line.substr(0, space),
                                  space == std::string::npos ? "" : line.substr(space + 1));
    }
    return seen;
}

} // namespace wine
