// The executable itself and a user's build of it: what it loads, that a
// rebuild gives the same bytes, where it installs, and what a user's build
// needs.

#include "build.hpp"
#include "child.hpp"
#include "expected.hpp"
#include "files.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <elf.h>

#include <filesystem>
#include <set>
#include <vector>
#include <string>

namespace {

using files::at;

// The DT_NEEDED entries of the dynamic section: the libraries loaded at start.
template <class Ehdr, class Shdr, class Dyn>
std::set<std::string> needed(const std::string& image)
{
    const auto header = at<Ehdr>(image, 0);
    std::set<std::string> names;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const auto section = at<Shdr>(image, header.e_shoff + i * header.e_shentsize);
        if (section.sh_type != SHT_DYNAMIC) {
            continue;
        }
        const auto strings = at<Shdr>(image, header.e_shoff + section.sh_link * header.e_shentsize);
        for (std::size_t off = 0; off + sizeof(Dyn) <= section.sh_size; off += sizeof(Dyn)) {
            const auto entry = at<Dyn>(image, section.sh_offset + off);
            if (entry.d_tag == DT_NULL) {
                break;
            }
            if (entry.d_tag == DT_NEEDED) {
                const std::size_t name = strings.sh_offset + entry.d_un.d_val;
                names.insert(image.substr(name, image.find('\0', name) - name));
            }
        }
    }
    return names;
}

TEST(Executable, LoadsOnlyTheCRuntime)
{
    const std::string image = files::read(PERIMETER_PROGRAM);
    ASSERT_EQ(image.compare(0, SELFMAG, ELFMAG), 0) << "not an ELF file";
    const std::set<std::string> libraries =
        image[EI_CLASS] == ELFCLASS64 ? needed<Elf64_Ehdr, Elf64_Shdr, Elf64_Dyn>(image)
                                      : needed<Elf32_Ehdr, Elf32_Shdr, Elf32_Dyn>(image);
    EXPECT_EQ(libraries, std::set<std::string>{"libc.so.6"});
}

// Built as someone who only builds it would, from a copy of the sources.
std::string build_in(const std::string& folder)
{
    return build::program_from_copy(
        folder, {std::string("-DCMAKE_CXX_COMPILER=") + PERIMETER_CXX}, "perimeter");
}

TEST(Executable, RebuiltInAnotherFolderGivesTheSameBytes)
{
    const files::TempDir dir;
    build::same_from_two_folders(dir.path(), build_in, "program");
}

// Installed as the README says, the program is in bin/ under the prefix, and
// runs from there.
TEST(UserBuild, InstallsIntoBinWhereItRuns)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    ASSERT_FALSE(build_in(folder).empty());
    build::cmake({"--install", folder + "/build", "--prefix", dir / "usr/local"});
    child::Options o;
    o.program = dir / "usr/local/bin/perimeter";
    o.env = {"PATH=" + dir.path(), "LC_ALL=C"}; // no pause there
    const child::Result r = child::run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, expected::report);
}

// The README's run command needs CMake, make and a C++ compiler, and
// nothing of a developer's: its build looks for none of the developer tools
// (CMake's cache records each that a build looked for) and warns without
// turning warnings into errors.
TEST(UserBuild, RunCommandNeedsNoDeveloperTools)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    build::copy_sources(folder, true); // all of it: the developer build could be made from it
    const child::Result run = build::run_cmake({"--workflow", "--preset", "run"}, folder);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(text::contains(run.out, expected::report));

    // Every build tree that the command made.
    std::string caches;
    for (const auto& tree : std::filesystem::directory_iterator(folder + "/build")) {
        caches += files::read(tree.path() / "CMakeCache.txt");
    }
    ASSERT_FALSE(caches.empty()) << "the run command made no build tree";
    EXPECT_EQ(text::found(caches, {"PERIMETER_DEVELOPER_MODE:BOOL=ON", "GTest_DIR", "GTEST_INCLUDE_DIR",
                                "PERIMETER_CLANG_TIDY", "PERIMETER_CPPCHECK", "PERIMETER_MINGW_CXX"}),
              std::vector<std::string>{});
    const std::string flags = files::read(folder + "/build/release/CMakeFiles/perimeter.dir/flags.make");
    ASSERT_TRUE(text::contains(flags, "CXX_FLAGS")) << "no compile flags in build/release";
    EXPECT_EQ(text::found(flags, {"-Werror"}), std::vector<std::string>{}) << flags;
}

} // namespace
