// What an MSVC-style build of the Windows program is handed, and which
// compilers the configure turns away. cl, link.exe and MSBuild cannot run
// here; clang-cl and lld-link take the same command lines, and CMake writes
// them as it does for cl and link.exe (see msvc-style.cmake). Nothing is
// linked: Debian has no MSVC libraries.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Matches;
using ::testing::Not;
using ::testing::Truly;

const char* const needs_llvm =
    "clang-cl, lld-link, llvm-rc, llvm-mt and ninja (install the Debian packages clang, lld, "
    "llvm and ninja-build)";
const char* const needs_mingw_headers =
    "MinGW-w64's Windows headers, for the resource scripts (install the Debian package "
    "mingw-w64-common)";
const char* const needs_mingw64 =
    "the x86_64-w64-mingw32 cross compiler (install the Debian package g++-mingw-w64-x86-64-posix)";

// How CMake is told to configure an MSVC-style build for `target`.
std::vector<std::string> msvc_style(const std::string& target)
{
    return {"-G", "Ninja", std::string("-DCMAKE_MAKE_PROGRAM=") + PERIMETER_NINJA, "--toolchain",
            std::string(PERIMETER_SOURCE_DIR) + "/tests/cross-build/msvc-style.cmake",
            "-DPERIMETER_MSVC_TARGET=" + target};
}

class MsvcStyle : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_CLANG_CL, needs_llvm}, {PERIMETER_LLD_LINK, needs_llvm},
                          {PERIMETER_LLVM_RC, needs_llvm}, {PERIMETER_LLVM_MT, needs_llvm},
                          {PERIMETER_NINJA, needs_llvm});
    }

    files::TempDir dir;
    std::string source = dir / "perimeter";

    // Configures a copy of the sources as an MSVC-style build for `target`.
    child::Result configure(const std::string& target, bool developer)
    {
        build::copy_sources(source, developer);
        std::vector<std::string> args{"-S", source, "-B", source + "/build",
                                      std::string("-DPERIMETER_DEVELOPER_MODE=")
                                          + (developer ? "ON" : "OFF")};
        const std::vector<std::string> msvc = msvc_style(target);
        args.insert(args.end(), msvc.begin(), msvc.end());
        return build::run_cmake(args);
    }

    // The words of the command that builds the program and names `marker`.
    [[nodiscard]] std::vector<std::string> command(const std::string& marker) const
    {
        std::istringstream lines(build::ninja_commands(source + "/build", "perimeter"));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(marker) != std::string::npos) {
                std::vector<std::string> words;
                std::istringstream split(line);
                for (std::string word; split >> word;) {
                    words.push_back(word);
                }
                return words;
            }
        }
        return {};
    }
};

struct BuildCase : cases::Row<BuildCase> {
    bool developer;
};

class MsvcCommands : public MsvcStyle, public ::testing::WithParamInterface<BuildCase> {
protected:
    void SetUp() override
    {
        MsvcStyle::SetUp();
        if (!IsSkipped() && !HasFailure()) {
            const child::Result configured = configure("i686-pc-windows-msvc", GetParam().developer);
            ASSERT_EQ(configured.exit_code, 0) << configured.out << configured.err;
        }
    }
};

// The static runtime, a Release build, MSVC's own flags and none of GCC's.
TEST_P(MsvcCommands, CompileWithTheStaticRuntimeInMsvcsDialect)
{
    const std::vector<std::string> compile = command("main.cpp");
    ASSERT_FALSE(compile.empty()) << "no compile command";
    EXPECT_THAT(compile, Contains("-MT")) << "not the static runtime";
    EXPECT_THAT(compile, Contains("/DNDEBUG")) << "not a Release build";
    const auto gnu = [](const std::string& w) {
        return w.rfind("-W", 0) == 0 || w.rfind("-f", 0) == 0 || w == "-MD" || w == "-MDd"
               || w == "-MTd" || w.rfind("-std=", 0) == 0;
    };
    EXPECT_THAT(compile, Each(Not(Truly(gnu))));
    EXPECT_EQ(Matches(IsSupersetOf({"/W4", "/WX"}))(compile), GetParam().developer)
        << ::testing::PrintToString(compile);
}

// The resource script's manifest, and no other: the linker makes none, and
// none is merged in beside it; nothing of GCC's linker.
TEST_P(MsvcCommands, LinkTheResourceScriptsManifestAlone)
{
    const std::vector<std::string> link = command("lld-link");
    ASSERT_FALSE(link.empty()) << "no link command";
    const std::vector<std::string> needed{"/machine:X86", "/subsystem:console",
                                          "CMakeFiles/perimeter.dir/perimeter.rc.res",
                                          "/MANIFEST:NO"};
    EXPECT_THAT(link, IsSupersetOf(needed));
    const auto gnu_or_manifest = [](const std::string& w) {
        return w.rfind("-Wl", 0) == 0 || w.rfind("--as-needed", 0) == 0 || w.rfind("-static", 0) == 0
               || w == "-s" || w.find(".manifest") != std::string::npos
               || w.rfind("/MANIFEST:EMBED", 0) == 0 || w.rfind("/MANIFESTINPUT", 0) == 0;
    };
    EXPECT_THAT(link, Each(Not(Truly(gnu_or_manifest))));

    const std::vector<std::string> resources = command("llvm-rc");
    EXPECT_THAT(resources, Contains(source + "/build/perimeter.rc"));
}

// An edit to the manifest reaches the compiled resources at the next build
// on the route of the resource compilers other than windres (rc, llvm-rc),
// which take the script as an ordinary source: the build knows the
// manifest that the script names as the script's own dependency.
TEST_F(MsvcStyle, ManifestEditReachesTheResources)
{
    PERIMETER_REQUIRE({PERIMETER_MINGW_HEADERS, needs_mingw_headers});
    const child::Result configured = configure("i686-pc-windows-msvc", false);
    ASSERT_EQ(configured.exit_code, 0) << configured.out << configured.err;
    const std::string resources = "CMakeFiles/perimeter.dir/perimeter.rc.res";
    build::cmake({"--build", source + "/build", "--target", resources});
    EXPECT_TRUE(build::manifest_edit_reaches(source, {source + "/build", "--target", resources},
                                             source + "/build/" + resources));
}

INSTANTIATE_TEST_SUITE_P(, MsvcCommands,
                         ::testing::Values(BuildCase{{"user"}, false}, BuildCase{{"developer"}, true}),
                         cases::by_name);

// The msvc-dev preset's toolchain takes vcpkg's from VCPKG_ROOT, with the
// triplet whose GoogleTest links the static runtime. (Without a vcpkg
// there, the configure says in one line what to do: a CTest test,
// cross-build-tests.VcpkgToolchain.no_vcpkg, in CMakeLists.txt.)
TEST(VcpkgToolchain, TakesVcpkgFromVcpkgRoot)
{
    const files::TempDir dir;
    const std::string source = dir / "perimeter";
    build::copy_sources(source);
    // What the test reads of vcpkg's own toolchain: the triplet it is given.
    const std::string root = dir / "vcpkg";
    std::filesystem::create_directories(root + "/scripts/buildsystems");
    files::write(root + "/scripts/buildsystems/vcpkg.cmake",
                 "message(STATUS \"vcpkg's toolchain, triplet ${VCPKG_TARGET_TRIPLET}\")\n");
    const child::Result configured = build::run_cmake(
        {"-S", source, "-B", source + "/build", "--toolchain", source + "/cmake/vcpkg.cmake"}, "",
        {"VCPKG_ROOT=" + root});
    EXPECT_EQ(configured.exit_code, 0) << configured.out << configured.err;
    EXPECT_THAT(text::one_line(configured.out + configured.err), HasSubstr("vcpkg's toolchain, triplet x86-windows-static"));
}

// A compiler that makes code for anything but 32-bit x86 stops the
// configure, names itself and what it makes, and says what to use instead.
struct GuardCase : cases::Row<GuardCase> {
    std::vector<std::string> configure;
    require::Need compiler;
    std::string hint; // in the message
};

class OtherArchitecture : public ::testing::TestWithParam<GuardCase> {};

TEST_P(OtherArchitecture, StopsTheConfigureWithWhatToUse)
{
    PERIMETER_REQUIRE(GetParam().compiler);
    const files::TempDir dir;
    const std::string source = dir / "perimeter";
    build::copy_sources(source);
    std::vector<std::string> args{"-S", source, "-B", source + "/build"};
    args.insert(args.end(), GetParam().configure.begin(), GetParam().configure.end());
    const child::Result configured = build::run_cmake(args);
    EXPECT_NE(configured.exit_code, 0);
    const std::string said = text::one_line(configured.out + configured.err);
    EXPECT_THAT(said, AllOf(HasSubstr("perimeter is a 32-bit Windows program, and " + GetParam().compiler.found
                                      + " makes "),
                            HasSubstr("Use a compiler for 32-bit x86"), HasSubstr(GetParam().hint)));
}

INSTANTIATE_TEST_SUITE_P(, OtherArchitecture,
    ::testing::Values(
        GuardCase{{"msvc_x64"}, msvc_style("x86_64-pc-windows-msvc"),
                  {PERIMETER_CLANG_CL, needs_llvm}, "-A Win32"},
        GuardCase{{"msvc_arm64"}, msvc_style("aarch64-pc-windows-msvc"),
                  {PERIMETER_CLANG_CL, needs_llvm}, "-A Win32"},
        GuardCase{{"mingw_x86_64"},
                  {"-DCMAKE_SYSTEM_NAME=Windows",
                   std::string("-DCMAKE_CXX_COMPILER=") + PERIMETER_MINGW64_CXX},
                  {PERIMETER_MINGW64_CXX, needs_mingw64}, "the MINGW32 shell"}),
    cases::by_name);

} // namespace
