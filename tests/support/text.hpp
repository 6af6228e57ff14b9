// What the tests look for in a program's output.
#pragma once

#include <string>

namespace text {

// Counts the places where `needle` stands in `text`, none overlapping.
inline std::size_t count(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

} // namespace text
