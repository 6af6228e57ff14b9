// What the program writes, as each platform's text mode writes it: the
// number, a line end, and an empty line. Both sides use it.
#pragma once

#include <string>

namespace expected {

inline const std::string linux_report = "16\n\n";
inline const std::string windows_report = "16\r\n\r\n";

// The report of the program built for the platform that runs the test.
#ifdef _WIN32
inline const std::string& report = windows_report;
#else
inline const std::string& report = linux_report;
#endif

} // namespace expected
