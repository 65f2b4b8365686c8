/*
 * Reads, writes, replaces, renames and removes files through the Win32 calls, giving failures as
 * text. Handles that outlive a single call sit in File, which closes them on every return path.
 * write_file overwrites in place, while replace_file writes a temporary file beside the target and
 * renames it over the target, so that a reader finds either the old content or the new. Error text
 * must be taken before any further system call changes the last error.
 */
#include "os/files.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "os/error_text.hpp"
#include "os/win32/known_folders.hpp"
#include "os/win32/windows_api.hpp"

namespace corvena::os {
namespace {

// Closes a file handle when it goes.
class File {
  public:
    explicit File(HANDLE handle) : handle_(handle) {}
    // INVALID_HANDLE_VALUE stands for both a failed open and an already closed file, so a File can
    // wrap CreateFileW's result unchecked and the caller tests get().
    ~File() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    HANDLE get() const { return handle_; }
    // Closes now, reporting what CloseHandle says.
    bool close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

  private:
    HANDLE handle_;
};

// An existing file is emptied at once. Others may open it for reading meanwhile, but not for
// writing.
File create_emptied(const std::filesystem::path& path) {
    return File(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::expected<void, std::string> write_all(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in 32 bits, so larger data goes in pieces of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        DWORD wrote = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &wrote, nullptr)) {
            return std::unexpected(last_error_text());
        }
        // Moves on by what was really written, which may be less than the chunk.
        bytes = bytes.subspan(wrote);
    }
    return {};
}

// Creates `folder` and its missing parents.
std::expected<void, std::string> make_folders(const std::filesystem::path& folder) {
    // The parent of a bare file name is empty: the current folder, with nothing to make.
    if (folder.empty()) return {};
    // Any failure to read the attributes counts as missing; if something else is wrong,
    // CreateDirectoryW reports it.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
        return std::unexpected(error_text(ERROR_DIRECTORY));
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto made = make_folders(folder.parent_path()); !made) return made;
    }
    // Another process may have made the folder since the check above, which is as good as making
    // it here.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return std::unexpected(last_error_text());
    }
    return {};
}

using GetTempPath2Function = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W where the system exports it (newer Windows), else GetTempPathW.
GetTempPath2Function temp_path_function() {
    // Looked up at run time, because a direct import would keep the program from loading on
    // systems that lack the function.
    if (const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        if (const auto found = ::GetProcAddress(kernel, "GetTempPath2W")) {
            return reinterpret_cast<GetTempPath2Function>(reinterpret_cast<void*>(found));
        }
    }
    return ::GetTempPathW;
}

}  // namespace

std::expected<std::filesystem::path, std::string> temp_folder() {
    const auto get_temp_path = temp_path_function();
    std::wstring path(MAX_PATH + 1, L'\0');
    while (true) {
        const DWORD length = get_temp_path(static_cast<DWORD>(path.size()), path.data());
        if (length == 0) return std::unexpected(last_error_text());
        // On success the length leaves out the terminator and is below the buffer size; otherwise
        // it is the size needed. If 300 is needed, the buffer of 261 grows to 301 and the next
        // call returns 299.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(static_cast<std::size_t>(length) + 1);
    }
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes) {
    // Backup semantics let a folder open too, so that it is refused below like any other
    // non-file rather than with "access denied".
    const File file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
    // Turns away pipes and consoles, where a read could block.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return std::unexpected(std::string(kNotARegularFile));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return std::unexpected(last_error_text());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return std::unexpected(std::string(kNotARegularFile));
    }
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    // Refuses a file already too large before reading any of it.
    if (size > max_bytes) return std::unexpected(std::string(kFileTooLarge));

    // The file may grow while it is read: the reads stop one byte past the limit.
    std::string content;
    char buffer[16384];
    while (content.size() <= max_bytes) {
        // The 1 is added outside the min so that a huge max_bytes cannot overflow. With max_bytes
        // 10 the first read asks for 11 bytes; if it gets 10, the next asks for 1, and either
        // meets the end of the file or proves the file too large.
        const std::size_t want = std::min(sizeof buffer - 1, max_bytes - content.size()) + 1;
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, static_cast<DWORD>(want), &got, nullptr)) {
            return std::unexpected(last_error_text());
        }
        if (got == 0) return content;
        content.append(buffer, got);
    }
    return std::unexpected(std::string(kFileTooLarge));
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
    // The old content is gone from here on, so a later failure leaves the file empty or partly
    // written.
    File file = create_emptied(path);
    if (file.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
    if (auto wrote = write_all(file.get(), bytes); !wrote) return wrote;
    // Closed by hand because the destructor would drop an error from CloseHandle.
    if (!file.close()) return std::unexpected(last_error_text());
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder = path.parent_path();
    if (auto made = make_folders(folder); !made) return made;

    static std::atomic<unsigned> counter{0};
    // In the target's own folder, so the final move is a rename within one volume. The process id
    // and the counter keep concurrent writers apart: settings.json might give
    // .settings.json.4321.0.tmp.
    const std::filesystem::path temp_path = folder / (L"." + path.filename().wstring() + L"." +
                                                      std::to_wstring(::GetCurrentProcessId()) +
                                                      L"." + std::to_wstring(counter++) + L".tmp");
    // Takes the text as an argument, so it is made before DeleteFileW can change the last error.
    const auto fail = [&](std::string text) {
        ::DeleteFileW(temp_path.c_str());
        return std::unexpected(std::move(text));
    };
    File file(::CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    // Does not go through fail: a file that already had this name is not ours to delete.
    if (file.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
    if (auto wrote = write_all(file.get(), bytes); !wrote) return fail(wrote.error());
    // The data must reach the disk before the rename, or a power loss could leave the target's
    // name on incomplete content.
    if (!::FlushFileBuffers(file.get())) return fail(last_error_text());
    // The file was opened without sharing, so it must be closed before it can be moved.
    if (!file.close()) return fail(last_error_text());
    if (!::MoveFileExW(temp_path.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(last_error_text());
    }
    return {};
}

std::expected<void, std::string> create_new_file(const std::filesystem::path& path) {
    // CREATE_NEW checks and creates in one step: of several callers just one succeeds, and an
    // existing file is an error.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
    ::CloseHandle(file);
    return {};
}

std::expected<void, std::string> rename_file(const std::filesystem::path& from,
                                             const std::filesystem::path& to, Replace replace) {
    // Without the flag an existing `to` makes the move fail. Copying is not allowed either, so a
    // file cannot move to another volume.
    const DWORD flags = replace == Replace::yes ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!::MoveFileExW(from.c_str(), to.c_str(), flags)) return std::unexpected(last_error_text());
    return {};
}

std::expected<void, std::string> remove_file(const std::filesystem::path& path) {
    // A file that does not exist is an error too.
    if (!::DeleteFileW(path.c_str())) return std::unexpected(last_error_text());
    return {};
}

}  // namespace corvena::os
