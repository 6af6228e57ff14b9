// The executable itself: what it loads, and that a rebuild gives the same bytes.

#include "build.hpp"
#include "child.hpp"
#include "files.hpp"

#include <gtest/gtest.h>

#include <elf.h>

#include <set>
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
    const std::string first = build_in(dir / "one/perimeter");
    const std::string second = build_in(dir / "two/elsewhere/perimeter-copy");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the two builds differ";
}

} // namespace
