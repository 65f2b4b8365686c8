/*
 * Starts other programs by bare name and either lets them go or waits for their exit code. Both
 * ways in go through start, which has find_program turn the name into a full path, builds one
 * command line and hands both to CreateProcessW. A start that succeeds yields two open handles,
 * one for the process and one for its first thread, and the caller of start has to close both.
 * Failures come back as text.
 */
#include "os/process.hpp"

#include <optional>
#include <vector>

#include "os/error_text.hpp"
#include "os/win32/command_line.hpp"
#include "os/win32/wide_text.hpp"
#include "os/win32/windows_api.hpp"

namespace corvena::os {
namespace {

// A string filled by an API that takes a buffer and returns the length it needs.
template <typename Fill>
std::wstring filled_string(Fill fill) {
    // The first try has room for 260 characters. An API that finds this too small returns the size
    // it needs, terminator included: a PATH of 1000 characters returns 1001, the buffer grows to
    // 1002, and the next call returns 1000.
    std::wstring text(MAX_PATH, L'\0');
    while (true) {
        const UINT length = fill(text.data(), static_cast<UINT>(text.size()));
        // Zero covers a failed call as well as an unset or empty variable; find_program passes
        // over the empty folder that results.
        if (length == 0) return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(static_cast<std::size_t>(length) + 1);
    }
}

std::wstring executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // GetModuleFileNameW does not tell the length it needs: a path cut short returns just the
        // buffer's size. So the buffer doubles, 260 to 520 and on, until the result is shorter
        // than it.
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::vector<std::wstring> search_folders() {
    std::vector<std::wstring> folders;
    folders.push_back(executable_folder());
    folders.push_back(
        filled_string([](wchar_t* b, UINT n) { return ::GetSystemDirectoryW(b, n); }));
    folders.push_back(
        filled_string([](wchar_t* b, UINT n) { return ::GetWindowsDirectoryW(b, n); }));
    const std::wstring path = filled_string([](wchar_t* b, UINT n) {
        return static_cast<UINT>(::GetEnvironmentVariableW(L"PATH", b, n));
    });
    // The bound includes path.size() so that the part after the last semicolon counts even when
    // empty: "a;;b" gives "a", "" and "b", and an empty PATH gives one empty entry.
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A bare name, with ".exe" added, is looked for in the executable's folder, the system folder,
// the Windows folder and then the folders of PATH; never in the current folder.
std::optional<std::wstring> find_program(std::string_view program) {
    // A separator or a drive colon would let the name point outside the searched folders.
    if (program.empty() || program.find_first_of("\\/:") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::wstring file = to_wide(program) + L".exe";
    for (const auto& folder : search_folders()) {
        if (folder.empty()) continue;
        std::wstring candidate = folder;
        // A root such as "C:\" already ends in a separator; "C:\Windows" needs one.
        if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
        candidate += file;
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

// Closes a handle when it goes.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// Starts the program with the system's default settings: no creation flags, no window settings,
// standard handles not redirected, no handles inherited.
std::expected<PROCESS_INFORMATION, std::string> start(std::string_view program,
                                                      std::span<const std::string> args) {
    const auto path = find_program(program);
    if (!path) return std::unexpected(std::string(kProgramNotFound));
    std::vector<std::wstring> wide_args;
    wide_args.reserve(args.size());
    for (const auto& arg : args) wide_args.push_back(to_wide(arg));
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring command_line = build_command_line(*path, wide_args);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle of ours goes to the program, inheritable or not.
    if (!::CreateProcessW(path->c_str(), command_line.data(), nullptr, nullptr,
                          /*bInheritHandles=*/FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return std::unexpected(last_error_text());
    }
    return process;
}

}  // namespace

std::string_view browser_opener() {
    return "explorer";
}

std::expected<void, std::string> start_detached(std::string_view program,
                                                std::span<const std::string> args) {
    // Success means only that the process was created. Closing its handles does not end it; it
    // runs on by itself.
    const auto started = start(program, args);
    if (!started) return std::unexpected(started.error());
    ::CloseHandle(started->hThread);
    ::CloseHandle(started->hProcess);
    return {};
}

std::expected<int, std::string> run_and_wait(std::string_view program,
                                             std::span<const std::string> args) {
    const auto started = start(program, args);
    if (!started) return std::unexpected(started.error());
    ::CloseHandle(started->hThread);
    // Owns the process handle from here on, so that each return below closes it. The wait has no
    // time limit.
    const Handle process(started->hProcess);
    if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
        return std::unexpected(last_error_text());
    }
    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(process.get(), &exit_code)) return std::unexpected(last_error_text());
    // Exit codes above the range of int turn negative: 0xC0000005 becomes -1073741819.
    return static_cast<int>(exit_code);
}

}  // namespace corvena::os
