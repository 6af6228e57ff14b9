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
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using files::at;

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Where the PE format keeps what the tests read, by the names that
// Microsoft's PE format description gives them.
namespace pe {
// MS-DOS stub header
constexpr std::size_t e_lfanew = 0x3c; // where the PE signature is
// COFF file header, after the 4-byte signature "PE\0\0"
constexpr std::size_t signature_size = 4;
constexpr std::size_t coff_machine = 0;
constexpr std::size_t coff_number_of_sections = 2;
constexpr std::size_t coff_time_date_stamp = 4;
constexpr std::size_t coff_size_of_optional_header = 16;
constexpr std::size_t coff_header_size = 20;
// Optional header (PE32)
constexpr std::size_t optional_magic = 0;
constexpr std::size_t optional_subsystem = 68;
constexpr std::size_t optional_import_table = 104; // data directory 1, PE32 only
// Section header
constexpr std::size_t section_header_size = 40;
constexpr std::size_t section_virtual_size = 8;
constexpr std::size_t section_virtual_address = 12;
constexpr std::size_t section_size_of_raw_data = 16;
constexpr std::size_t section_pointer_to_raw_data = 20;
// Import directory entry
constexpr std::size_t import_entry_size = 20;
constexpr std::size_t import_name_rva = 12;
// Values
constexpr unsigned image_file_machine_i386 = 0x14c;
constexpr unsigned pe32_magic = 0x10b;
constexpr unsigned image_subsystem_windows_cui = 3; // a console program
} // namespace pe

// What a PE image says about itself, read straight from its headers.
class PeImage {
public:
    explicit PeImage(std::string bytes) : bytes_(std::move(bytes))
    {
        if (bytes_.compare(0, 2, "MZ") != 0) {
            throw std::runtime_error("not an executable");
        }
        coff_ = at<std::uint32_t>(bytes_, pe::e_lfanew);
        if (bytes_.compare(coff_, pe::signature_size, std::string("PE\0\0", 4)) != 0) {
            throw std::runtime_error("not a PE image");
        }
        coff_ += pe::signature_size;
        optional_ = coff_ + pe::coff_header_size;
        sections_ = optional_ + at<std::uint16_t>(bytes_, coff_ + pe::coff_size_of_optional_header);
    }

    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::uint32_t time_stamp() const
    {
        return at<std::uint32_t>(bytes_, coff_ + pe::coff_time_date_stamp);
    }
    [[nodiscard]] unsigned machine() const
    {
        return at<std::uint16_t>(bytes_, coff_ + pe::coff_machine);
    }
    [[nodiscard]] unsigned format() const
    {
        return at<std::uint16_t>(bytes_, optional_ + pe::optional_magic);
    }
    [[nodiscard]] unsigned subsystem() const
    {
        return at<std::uint16_t>(bytes_, optional_ + pe::optional_subsystem);
    }

    // The DLLs named in the import table, in lower case.
    [[nodiscard]] std::set<std::string> imports() const
    {
        std::set<std::string> names;
        const auto table = at<std::uint32_t>(bytes_, optional_ + pe::optional_import_table);
        for (std::size_t entry = offset(table);; entry += pe::import_entry_size) {
            const auto name = at<std::uint32_t>(bytes_, entry + pe::import_name_rva);
            if (name == 0) {
                return names;
            }
            const std::size_t from = offset(name);
            names.insert(lower(bytes_.substr(from, bytes_.find('\0', from) - from)));
        }
    }

private:
    // Where the file keeps the bytes of a relative virtual address.
    [[nodiscard]] std::size_t offset(std::uint32_t rva) const
    {
        const std::size_t count = at<std::uint16_t>(bytes_, coff_ + pe::coff_number_of_sections);
        const std::size_t end = sections_ + pe::section_header_size * count;
        for (std::size_t s = sections_; s < end; s += pe::section_header_size) {
            const auto start = at<std::uint32_t>(bytes_, s + pe::section_virtual_address);
            const auto length = std::max(at<std::uint32_t>(bytes_, s + pe::section_virtual_size),
                                         at<std::uint32_t>(bytes_, s + pe::section_size_of_raw_data));
            if (rva >= start && rva - start < length) {
                return rva - start + at<std::uint32_t>(bytes_, s + pe::section_pointer_to_raw_data);
            }
        }
        throw std::out_of_range("address outside every section");
    }

    std::string bytes_;
    std::size_t coff_ = 0; // the COFF file header
    std::size_t optional_ = 0;
    std::size_t sections_ = 0;
};

class WindowsExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_EXE, wine::needs_mingw});
    }
};

TEST_F(WindowsExe, IsASmall32BitConsoleProgramThatImportsOnlySystemLibraries)
{
    const PeImage exe(files::read(PERIMETER_EXE));
    EXPECT_LE(exe.size(), 64U * 1024U);
    EXPECT_EQ(exe.machine(), pe::image_file_machine_i386) << "not for Intel 80386";
    EXPECT_EQ(exe.format(), pe::pe32_magic) << "not PE32";
    EXPECT_EQ(exe.subsystem(), pe::image_subsystem_windows_cui) << "not a console program";
    EXPECT_EQ(exe.time_stamp(), 0U) << "the link time is stamped in, so no rebuild is identical";
    EXPECT_EQ(exe.imports(), (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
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
