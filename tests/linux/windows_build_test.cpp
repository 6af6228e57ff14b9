// The 32-bit Windows executable as Linux sees it: its make-up, a rebuild,
// and a Unix device behind its output under Wine. What it does on Windows is
// checked by the Windows side (../windows/).

#include "build.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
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

// What a PE image says about itself, read straight from its headers.
class PeImage {
public:
    explicit PeImage(std::string bytes) : bytes_(std::move(bytes))
    {
        if (bytes_.compare(0, 2, "MZ") != 0) {
            throw std::runtime_error("not an executable");
        }
        pe_ = at<std::uint32_t>(bytes_, 0x3c);
        if (bytes_.compare(pe_, 4, std::string("PE\0\0", 4)) != 0) {
            throw std::runtime_error("not a PE image");
        }
        optional_ = pe_ + 24;
        sections_ = optional_ + at<std::uint16_t>(bytes_, pe_ + 20);
    }

    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::uint32_t time_stamp() const { return at<std::uint32_t>(bytes_, pe_ + 8); }
    [[nodiscard]] unsigned machine() const { return at<std::uint16_t>(bytes_, pe_ + 4); }
    [[nodiscard]] unsigned format() const { return at<std::uint16_t>(bytes_, optional_); }
    [[nodiscard]] unsigned subsystem() const { return at<std::uint16_t>(bytes_, optional_ + 68); }

    // The DLLs named in the import table, in lower case.
    [[nodiscard]] std::set<std::string> imports() const
    {
        std::set<std::string> names;
        const auto table = at<std::uint32_t>(bytes_, optional_ + 104); // PE32 only
        for (std::size_t entry = offset(table);; entry += 20) {
            const auto name = at<std::uint32_t>(bytes_, entry + 12);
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
        const unsigned count = at<std::uint16_t>(bytes_, pe_ + 6);
        for (std::size_t s = sections_; s < sections_ + std::size_t{40} * count; s += 40) {
            const auto start = at<std::uint32_t>(bytes_, s + 12);
            const auto length =
                std::max(at<std::uint32_t>(bytes_, s + 8), at<std::uint32_t>(bytes_, s + 16));
            if (rva >= start && rva - start < length) {
                return rva - start + at<std::uint32_t>(bytes_, s + 20);
            }
        }
        throw std::out_of_range("address outside every section");
    }

    std::string bytes_;
    std::size_t pe_ = 0;
    std::size_t optional_ = 0;
    std::size_t sections_ = 0;
};

class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_EXE, wine::needs_mingw});
    }
};

TEST_F(Windows, IsASmall32BitConsoleProgramThatImportsOnlySystemLibraries)
{
    const PeImage exe(files::read(PERIMETER_EXE));
    EXPECT_LE(exe.size(), 64U * 1024U);
    EXPECT_EQ(exe.machine(), 0x14cU) << "not for Intel 80386";
    EXPECT_EQ(exe.format(), 0x10bU) << "not PE32";
    EXPECT_EQ(exe.subsystem(), 3U) << "not a console program";
    EXPECT_EQ(exe.time_stamp(), 0U) << "the link time is stamped in, so no rebuild is identical";
    EXPECT_EQ(exe.imports(), (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

// Built as someone who only builds it would, from a copy of the sources.
std::string build_in(const std::string& folder)
{
    return build::program_from_copy(folder, {"--toolchain", PERIMETER_WINDOWS_TOOLCHAIN},
                                    "perimeter.exe");
}

TEST_F(Windows, RebuiltInAnotherFolderGivesTheSameBytes)
{
    const files::TempDir dir;
    const std::string first = build_in(dir / "one/perimeter");
    const std::string second = build_in(dir / "two/elsewhere/perimeter-copy");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the two builds differ";
    EXPECT_TRUE(first == files::read(PERIMETER_EXE))
        << "a user's build differs from the developer build that the tests run";
}

// The cross build's `run` target runs the exe under Wine where Wine is found,
// and otherwise says that it cannot: never a `perimeter` from PATH.
struct RunCase {
    const char* name;
    std::vector<std::string> configure; // added to the cross build's configure
    int status;                         // of `cmake --build ... --target run`
    std::string shows;                  // in what that writes
    friend void PrintTo(const RunCase& row, std::ostream* os) { *os << row.name; }
};

class CrossBuildRun : public Windows, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CrossBuildRun, RunsTheExeOrSaysItCannot)
{
    PERIMETER_REQUIRE({PERIMETER_EXE, wine::needs_mingw}, {PERIMETER_WINE, wine::needs_wine});
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    std::vector<std::string> configure{"--toolchain", PERIMETER_WINDOWS_TOOLCHAIN};
    configure.insert(configure.end(), GetParam().configure.begin(), GetParam().configure.end());
    ASSERT_FALSE(build::program_from_copy(folder, configure, "perimeter.exe").empty());
    // A perimeter on PATH that must not be the one run.
    std::filesystem::create_directory(dir / "bin");
    files::write(dir / "bin/perimeter", "#!/bin/sh\necho not the exe\n", true);
    const child::Result r = build::run_cmake(
        {"--build", folder + "/build", "--target", "run"}, "",
        {"PATH=" + dir / "bin" + ":/usr/bin:/bin",
         std::string("WINEPREFIX=") + PERIMETER_WINE_DIR + "/prefix", "WINEDEBUG=-all"});
    EXPECT_EQ(r.exit_code, GetParam().status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(GetParam().shows), std::string::npos) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("not the exe"), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CrossBuildRun,
    ::testing::Values(RunCase{"under_wine", {}, 0, wine::prompt},
                      RunCase{"without_emulator",
                              {"-DCMAKE_CROSSCOMPILING_EMULATOR="},
                              2,
                              "perimeter: cannot run perimeter.exe here"}),
    [](const auto& row) { return std::string(row.param.name); });

class UnderWine : public Windows {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_EXE, wine::needs_mingw}, {PERIMETER_WINE, wine::needs_wine});
    }
};

// A report that cannot be written is named, with the cause of the failed
// write, on standard error, and the status is 1. Windows has no device that
// is always full; Wine passes on Linux's /dev/full.
TEST_F(UnderWine, ReportToAFullDeviceFailsWithStatusOne)
{
    const std::string missing = child::unavailable(child::Sink::full_device);
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const child::Result r = child::run(wine::options(PERIMETER_EXE, child::Sink::full_device), "k");
    EXPECT_EQ(r.err, "perimeter: cannot write the report: No space left on device\r\n");
    EXPECT_EQ(r.exit_code, 1);
}

} // namespace
