/*
 * Turns system error codes into text that ends with the number, such as "... (os error 5)", so the
 * code survives whatever language the message is in.
 */
#include "os/error_text.hpp"

#include "os/win32/wide_text.hpp"
#include "os/win32/windows_api.hpp"

namespace corvena::os {
namespace {

// The system's message for `code` without its line break; empty when the system has none.
std::string system_message(int code) {
    // The system allocates the buffer and stores its address here, hence the pointer-to-pointer
    // cast below and the LocalFree after the text is copied.
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.remove_suffix(1);
    std::string message = to_utf8(text);
    ::LocalFree(buffer);
    return message;
}

}  // namespace

std::string error_text(int code) {
    std::string message = system_message(code);
    if (message.empty()) message = "Unknown error";
    return message + " (os error " + std::to_string(code) + ")";
}

// Call straight after the failed call, since another system call may replace the code.
std::string last_error_text() {
    return error_text(static_cast<int>(::GetLastError()));
}

}  // namespace corvena::os
