// The 32-bit Windows executable as Linux sees it: its make-up, a rebuild,
// and a Unix device behind its output under Wine. What it does on Windows is
// checked by the Windows side (../windows/).

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"
#include "wine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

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
        PERIMETER_REQUIRE({PERIMETER_EXE, wine::needs_mingw}, {PERIMETER_OBJDUMP, needs_objdump});
    }
    static constexpr const char* needs_objdump =
        "the i686-w64-mingw32 objdump (install the Debian package binutils-mingw-w64-i686)";
};

TEST_F(WindowsExe, IsASmall32BitConsoleProgramThatImportsOnlySystemLibraries)
{
    EXPECT_LE(std::filesystem::file_size(PERIMETER_EXE), 64U * 1024U);
    const std::string exe = dump(PERIMETER_EXE);
    // From the COFF header's machine field; x86-64's reads "i386:x86-64,".
    EXPECT_TRUE(text::contains(exe, "\narchitecture: i386,")) << "not for Intel 80386";
    EXPECT_EQ(field(exe, "Magic"), "010b (PE32)") << "not PE32";
    EXPECT_EQ(field(exe, "Subsystem"), "00000003 (Windows CUI)") << "not a console program";
    // Older objdumps print the stamp as a date, newer ones as a number first.
    const std::string stamp = field(exe, "Time/Date");
    EXPECT_TRUE(stamp == "Thu Jan 1 00:00:00 1970" || stamp.compare(0, 9, "00000000 ") == 0
                || stamp == "00000000")
        << "the link time is stamped in (" << stamp << "), so no rebuild is identical";
    EXPECT_EQ(imports(exe), (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

// Built as someone who only builds it would, from a copy of the sources.
std::string build_in(const std::string& folder)
{
    return build::program_from_copy(folder, {"--toolchain", PERIMETER_WINDOWS_TOOLCHAIN},
                                    "perimeter.exe");
}

TEST_F(WindowsExe, RebuiltInAnotherFolderGivesTheSameBytes)
{
    const files::TempDir dir;
    const std::string exe = build::same_from_two_folders(dir.path(), build_in, "program");
    EXPECT_TRUE(exe == files::read(PERIMETER_EXE))
        << "a user's build differs from the developer build that the tests run";
}

// An edit to the manifest reaches the exe at the next build.
TEST_F(WindowsExe, ManifestEditReachesTheExeAtTheNextBuild)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    ASSERT_FALSE(build_in(folder).empty());
    const std::string manifest = folder + "/src/perimeter.manifest.in";
    std::string text = files::read(manifest);
    const std::string edit = "<!-- edited after the first build -->\n";
    text.insert(text.rfind("</assembly>"), edit);
    files::write(manifest, text);
    build::cmake({"--build", folder + "/build"});
    EXPECT_EQ(text::count(files::read(folder + "/build/perimeter.exe"), edit), 1U)
        << "the exe still carries the manifest of the first build";
}

// The cross build's `run` target runs the exe under Wine where Wine is found,
// in a Wine prefix of the build tree's own and without Wine's own messages,
// and otherwise says that it cannot: never a `perimeter` from PATH.
struct RunCase : cases::Row<RunCase> {
    std::vector<std::string> configure; // added to the cross build's configure
    int status;                         // of `cmake --build ... --target run`
    std::string (*shows)();             // what that writes holds
};

// Which Wine prefixes a run made: "the build tree's", "none", or the user's too.
std::string prefixes_used(const std::string& users_prefix, const std::string& build_tree)
{
    const bool users = std::filesystem::exists(users_prefix);
    const bool own = std::filesystem::exists(build_tree + "/wine-prefix");
    return users ? "the user's" : own ? "the build tree's" : "none";
}

// A user's cross build in `dir`, with `configure` added, and a perimeter on
// dir/bin that must not be the one run; returns the copy's folder.
std::string cross_build_beside_a_decoy(const files::TempDir& dir,
                                       const std::vector<std::string>& configure)
{
    std::string folder = dir / "perimeter";
    std::vector<std::string> args{"--toolchain", PERIMETER_WINDOWS_TOOLCHAIN};
    args.insert(args.end(), configure.begin(), configure.end());
    EXPECT_FALSE(build::program_from_copy(folder, args, "perimeter.exe").empty());
    std::filesystem::create_directory(dir / "bin");
    files::write(dir / "bin/perimeter", "#!/bin/sh\necho not the exe\n", true);
    return folder;
}

class CrossBuildRun : public ::testing::Test, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CrossBuildRun, RunsTheExeOrSaysItCannot)
{
    PERIMETER_REQUIRE({PERIMETER_EXE, wine::needs_mingw}, {PERIMETER_WINE, wine::needs_wine});
    const files::TempDir dir;
    const std::string folder = cross_build_beside_a_decoy(dir, GetParam().configure);
    // The user's own Wine prefix, which the run must leave alone, and no
    // display: Wine's messages about either must not reach the user.
    const std::string users_prefix = dir / "users-wine";
    const child::Result r = build::run_cmake(
        {"--build", folder + "/build", "--target", "run"}, "",
        {"PATH=" + dir / "bin" + ":/usr/bin:/bin", "WINEPREFIX=" + users_prefix, "WINEDEBUG=",
         "DISPLAY="});
    const std::string said = r.out + r.err;
    EXPECT_EQ(r.exit_code, GetParam().status) << said;
    EXPECT_TRUE(text::contains(said, GetParam().shows()));
    EXPECT_EQ(text::found(said, {"not the exe", "err:", "fixme:"}), std::vector<std::string>{});
    EXPECT_EQ(prefixes_used(users_prefix, folder + "/build"),
              GetParam().status == 0 ? "the build tree's" : "none");
}

INSTANTIATE_TEST_SUITE_P(, CrossBuildRun,
    ::testing::Values(RunCase{{"under_wine"}, {}, 0, wine::prompt},
                      RunCase{{"without_emulator"},
                              {"-DCMAKE_CROSSCOMPILING_EMULATOR="},
                              2,
                              [] { return std::string("perimeter: cannot run perimeter.exe here"); }}),
    cases::by_name);

class UnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_EXE, wine::needs_mingw}, {PERIMETER_WINE, wine::needs_wine});
    }
};

// Every verdict of the Windows side passes through wine.sh run, CTest's
// emulator for the Windows test programs: it must hand on the status and
// both outputs of the program that it runs, here one that fails.
TEST_F(UnderWine, WrapperHandsOnTheStatusAndOutputOfWhatItRuns)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {PERIMETER_WINE_SH, "run", PERIMETER_WINE_DIR, PERIMETER_STAND_IN, "/c", "pause"};
    o.env = {"PATH=/usr/bin:/bin"};
    const child::Result r = child::run(o);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "stand-in interpreter: /c pause\r\n");
    EXPECT_EQ(r.err, "stand-in interpreter: failing with status 3\r\n");
}

// A report that cannot be written is named, with the cause of the failed
// write, on standard error, and the status is 1. Windows has no device that
// is always full; Wine passes on Linux's /dev/full.
TEST_F(UnderWine, ReportToAFullDeviceFailsWithStatusOne)
{
    PERIMETER_REQUIRE(require::met_unless(child::unavailable(child::Sink::full_device)));
    const child::Result r = child::run(wine::options(PERIMETER_EXE, child::Sink::full_device), "k");
    EXPECT_EQ(r.err, "perimeter: cannot write the report: No space left on device\r\n");
    EXPECT_EQ(r.exit_code, 1);
}

} // namespace
