#include "files.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace files {

TempDir::TempDir()
{
    // A name nobody can have taken: create_directory makes it, or fails
    // where anything stands there already.
    namespace fs = std::filesystem;
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        const fs::path folder =
            fs::temp_directory_path() / ("perimeter-test-" + std::to_string(random()));
        if (fs::create_directory(folder)) {
            path_ = folder.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a folder in " + fs::temp_directory_path().string());
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write(const std::string& path, const std::string& text, bool executable)
{
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    if (executable) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }
}

std::string read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace files
