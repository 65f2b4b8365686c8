/*
 * Appends log lines to one file handle shared by the whole module. open_log sets it once, and
 * until that succeeds both writers do nothing.
 */
#include "log.hpp"

#include <windows.h>

namespace corvena::standin {
namespace {

HANDLE log_file = INVALID_HANDLE_VALUE;
SRWLOCK log_lock = SRWLOCK_INIT;

void write(std::string_view line) {
    DWORD written = 0;
    WriteFile(log_file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

void open_log(const std::wstring& path) {
    if (log_file != INVALID_HANDLE_VALUE || path.empty()) return;
    // FILE_APPEND_DATA alone: every write goes to the end, also with other writers.
    log_file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void log(const Json& line) {
    if (log_file == INVALID_HANDLE_VALUE) return;
    // Invalid UTF-8 becomes U+FFFD here; the default handler would make dump throw.
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    AcquireSRWLockExclusive(&log_lock);
    write(text);
    ReleaseSRWLockExclusive(&log_lock);
}

// Takes no lock, since a thread ended while holding it would never release it.
void log_line_raw(std::string_view line) {
    if (log_file != INVALID_HANDLE_VALUE) write(line);
}

}  // namespace corvena::standin
