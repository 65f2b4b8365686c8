#pragma once
// Folders, whole-file reads and writes, with errors as the system's text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace corvena::os {

// The current user's folder for temporary files, as the system reports it.
[[nodiscard]] std::expected<std::filesystem::path, std::string> temp_folder();

// How long a file read_file takes unless told otherwise: ample for the app's own small files.
inline constexpr std::size_t kReadFileLimit = 256 * 1024;
// read_file's error for anything but a regular file: a folder, a pipe, a device, a socket.
inline constexpr std::string_view kNotARegularFile = "not a regular file";
// read_file's error for a file longer than its limit.
inline constexpr std::string_view kFileTooLarge = "file too large";

// The whole content of the regular file `path` (links followed), if it holds at most `max_bytes`.
// Opening never waits (a pipe without a writer included), and no more than `max_bytes` + 1 bytes
// are read, however long the file is or grows while it is read. Errors: kNotARegularFile,
// kFileTooLarge, or the system's text.
[[nodiscard]] std::expected<std::string, std::string> read_file(
    const std::filesystem::path& path, std::size_t max_bytes = kReadFileLimit);

// Creates `path`, or empties it if it exists, and writes `bytes` whole. A file that was opened is
// closed whatever happens, and what was written stays.
[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes);

// Gives `path` the content `bytes` in one step: a temporary file beside it is written, flushed to
// the disk and renamed over it, so readers see the old or the new content, never a part. Missing
// folders are created, readable by the user alone.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                                            std::span<const std::uint8_t> bytes);

// Creates the empty file `path`, readable and writable by the user, only where nothing is: fails
// with the system's text for an existing file when something is.
[[nodiscard]] std::expected<void, std::string> create_new_file(const std::filesystem::path& path);

enum class Replace : bool { no, yes };
// Renames the file `from` to `to` in the same folder. With Replace::no, a file that is at `to`
// stays and the rename fails with the system's text for an existing file (in one step where the
// file system can, else after a look).
[[nodiscard]] std::expected<void, std::string> rename_file(const std::filesystem::path& from,
                                                           const std::filesystem::path& to,
                                                           Replace replace);

// Deletes the file `path`.
[[nodiscard]] std::expected<void, std::string> remove_file(const std::filesystem::path& path);

}  // namespace corvena::os
