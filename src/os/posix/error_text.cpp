#include "os/error_text.hpp"

#include <cerrno>
#include <cstring>

namespace corvena::os {

std::string error_text(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which need not be in `buffer`.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() {
    return error_text(errno);
}

}  // namespace corvena::os
