// The 32-bit Windows executable's headers, as the toolchain's objdump reads
// it. What it does on Windows is checked by the Windows side (../windows/);
// a rebuild of it in rebuild_test.cpp, the cross build's `run` in
// run_test.cpp, what it needs Linux for under Wine in wine_test.cpp.

#include "child.hpp"
#include "require.hpp"
#include "wine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

using ::testing::HasSubstr;

// What the toolchain's objdump says of a PE image: its file header (-f)
// and its PE headers and imports (-p), in English and with times in UTC.
std::string dump(const std::string& exe)
{
    child::Options o;
    o.program = PERIMETER_OBJDUMP;
    o.args = {"-f", "-p", exe};
    o.env = {"LC_ALL=C", "TZ=UTC"};
    const child::Result r = child::run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// The value of the header field `name` in that dump ("Magic", "Subsystem"),
// its blanks squeezed to one space; "" where there is no such field.
std::string field(const std::string& dump, const std::string& name)
{
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size()
            && std::isspace(static_cast<unsigned char>(line[name.size()])) != 0) {
            std::istringstream words(line.substr(name.size()));
            std::string value;
            for (std::string word; words >> word;) {
                value += (value.empty() ? "" : " ") + word;
            }
            return value;
        }
    }
    return "";
}

// The DLLs that the import table names, in lower case.
std::set<std::string> imports(const std::string& dump)
{
    const std::string mark = "DLL Name: ";
    std::set<std::string> names;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        if (const std::size_t at = line.find(mark); at != std::string::npos) {
            std::string name = line.substr(at + mark.size());
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            names.insert(name);
        }
    }
    return names;
}

class WindowsExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_EXE, PERIMETER_NEEDS_EXE}, {PERIMETER_OBJDUMP, needs_objdump});
    }
    static constexpr const char* needs_objdump =
        "the i686-w64-mingw32 objdump (install the Debian package binutils-mingw-w64-i686)";
};

TEST_F(WindowsExe, IsASmall32BitConsoleProgramThatImportsOnlySystemLibraries)
{
    EXPECT_LE(std::filesystem::file_size(PERIMETER_EXE), 64U * 1024U);
    const std::string exe = dump(PERIMETER_EXE);
    // From the COFF header's machine field; x86-64's reads "i386:x86-64,".
    EXPECT_THAT(exe, HasSubstr("\narchitecture: i386,")) << "not for Intel 80386";
    EXPECT_EQ(field(exe, "Magic"), "010b (PE32)") << "not PE32";
    EXPECT_EQ(field(exe, "Subsystem"), "00000003 (Windows CUI)") << "not a console program";
    // Older objdumps print the stamp as a date, newer ones as a number first.
    const std::string stamp = field(exe, "Time/Date");
    EXPECT_TRUE(stamp == "Thu Jan 1 00:00:00 1970" || stamp.compare(0, 9, "00000000 ") == 0
                || stamp == "00000000")
        << "the link time is stamped in (" << stamp << "), so no rebuild is identical";
    EXPECT_EQ(imports(exe), (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

} // namespace
