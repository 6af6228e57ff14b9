// The executable itself: what it loads, and that a rebuild gives the same bytes.

#include "child.hpp"
#include "windows.hpp"

#include <gtest/gtest.h>

#include <elf.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Two separate checks share this file. One reads the built ELF program as raw bytes, walks its
// section headers to the dynamic section and compares the library names found there with the
// expected set. The other runs once for each target: it copies the sources into two temporary
// folders, configures and builds each with CMake, and compares the resulting executables byte for
// byte.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace {

using child::at;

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
        // A dynamic section's sh_link is the index of its string table's header; the names below
        // are offsets into that table.
        const auto strings = at<Shdr>(image, header.e_shoff + section.sh_link * header.e_shentsize);
        for (std::size_t off = 0; off + sizeof(Dyn) <= section.sh_size; off += sizeof(Dyn)) {
            const auto entry = at<Dyn>(image, section.sh_offset + off);
            // DT_NULL ends the entries even where the section is longer, so whatever follows it is
            // not read.
            if (entry.d_tag == DT_NULL) {
                break;
            }
            if (entry.d_tag == DT_NEEDED) {
                const std::size_t name = strings.sh_offset + entry.d_un.d_val;
                // Names end at a NUL: one starting at 100 with its NUL at 109 gives the 9
                // characters of "libc.so.6".
                names.insert(image.substr(name, image.find('\0', name) - name));
            }
        }
    }
    return names;
}

TEST(Executable, LoadsOnlyTheCRuntime)
{
    const std::string image = child::read_file(PERIMETER_PROGRAM);
    // This must stop the test before the class byte picks the 32-bit or 64-bit header layouts.
    ASSERT_EQ(image.compare(0, SELFMAG, ELFMAG), 0) << "not an ELF file";
    const std::set<std::string> libraries =
        image[EI_CLASS] == ELFCLASS64 ? needed<Elf64_Ehdr, Elf64_Shdr, Elf64_Dyn>(image)
                                      : needed<Elf32_Ehdr, Elf32_Shdr, Elf32_Dyn>(image);
    // Equality also fails on an empty set, as a program with no dynamic section would give.
    EXPECT_EQ(libraries, std::set<std::string>{"libc.so.6"});
}

// Builds the program as someone who only builds it would, from a copy of the
// sources, and returns the executable's bytes.
struct Target {
    const char* name;
    std::vector<std::string> configure; // added to the configure command
    const char* executable;
    const char* compiler; // empty where it is missing
};

class Rebuild : public ::testing::TestWithParam<Target> {
protected:
    static std::string build(const std::string& source, const Target& target)
    {
        namespace fs = std::filesystem;
        fs::create_directories(source);
        fs::copy(PERIMETER_SOURCE_DIR "/CMakeLists.txt", source);
        for (const char* folder : {"src", "cmake"}) {
            fs::copy(std::string(PERIMETER_SOURCE_DIR "/") + folder, source + "/" + folder,
                     fs::copy_options::recursive);
        }
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        std::vector<std::string> configure{"-S", source, "-B", source + "/build",
                                           "-G", PERIMETER_GENERATOR};
        configure.insert(configure.end(), target.configure.begin(), target.configure.end());
        // Configure has to come first, as it makes the build folder that the second command uses.
        // A failure of either throws, so no executable is read after it.
        for (const auto& args : {configure, {"--build", source + "/build"}}) {
            const child::Result r =
                child::run({{}, PERIMETER_CMAKE, args, env, "", child::Sink::pipe});
            if (r.exit_code != 0) {
                throw std::runtime_error("cmake failed:\n" + r.out + r.err);
            }
        }
        return child::read_file(source + "/build/" + target.executable);
    }
};

TEST_P(Rebuild, InAnotherFolderGivesTheSameBytes)
{
    PERIMETER_REQUIRE(GetParam().compiler, "the i686-w64-mingw32 cross compiler");
    const child::TempDir dir;
    const std::string first = build(dir / "one/perimeter", GetParam());
    // This path differs in depth, length and last folder name, so a source path embedded in the
    // program would show.
    const std::string second = build(dir / "two/elsewhere/perimeter-copy", GetParam());
    // Two empty results would compare equal.
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the two builds differ";
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Executable, Rebuild,
    ::testing::Values(
        Target{"linux", {"-DCMAKE_CXX_COMPILER=" PERIMETER_CXX}, "perimeter", PERIMETER_CXX},
        Target{"windows", {"--toolchain", PERIMETER_WINDOWS_TOOLCHAIN}, "perimeter.exe",
               PERIMETER_MINGW_CXX}),
    [](const ::testing::TestParamInfo<Target>& row) { return std::string(row.param.name); });

} // namespace
