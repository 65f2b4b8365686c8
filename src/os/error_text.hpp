#pragma once
// Texts of failing system operations: the system's message for the code, then " (os error N)".

#include <string>

namespace corvena::os {

std::string error_text(int code);

// The text for the calling thread's last error (errno on POSIX, GetLastError on Windows).
std::string last_error_text();

}  // namespace corvena::os
