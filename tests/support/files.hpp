// Files for the tests: a folder of a test's own, whole files written and
// read, and values read out of a file's bytes (for binary headers).
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace files {

// A folder of its own for one test, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&&) = delete;
    TempDir& operator=(TempDir&&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string operator/(const std::string& name) const
    {
        return path_ + "/" + name;
    }

private:
    std::string path_;
};

void write(const std::string& path, const std::string& text, bool executable = false);
std::string read(const std::string& path); // "" when it does not exist

// The value of type T stored at `offset` in `bytes`, as the file has it.
template <class T>
T at(const std::string& bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
        throw std::out_of_range("truncated file");
    }
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace files
