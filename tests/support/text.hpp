// What the tests look for in a program's output and in files; both sides use it.
#pragma once

#include <string>
#include <vector>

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

// The parts of `parts` that stand in `text`, or that it lacks.
inline std::vector<std::string> parts_in(const std::string& text,
                                         const std::vector<std::string>& parts, bool standing)
{
    std::vector<std::string> chosen;
    for (const std::string& part : parts) {
        if ((text.find(part) != std::string::npos) == standing) {
            chosen.push_back(part);
        }
    }
    return chosen;
}
inline std::vector<std::string> found(const std::string& text, const std::vector<std::string>& parts)
{
    return parts_in(text, parts, true);
}
inline std::vector<std::string> lacking(const std::string& text,
                                        const std::vector<std::string>& parts)
{
    return parts_in(text, parts, false);
}

} // namespace text
