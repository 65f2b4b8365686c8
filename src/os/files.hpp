#pragma once
// Folders and whole-file writes, with errors as the system's text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace corvena::os {

// The current user's folder for temporary files, as the system reports it.
std::expected<std::filesystem::path, std::string> temp_folder();

// The current user's folder for application data (XDG_DATA_HOME, else ~/.local/share).
std::expected<std::filesystem::path, std::string> user_data_folder();

// The whole content of the file `path`.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Creates `path`, or empties it if it exists, and writes `bytes` whole. A file that was opened is
// closed whatever happens, and what was written stays.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

// Gives `path` the content `bytes` in one step: a temporary file beside it is written, flushed to
// the disk and renamed over it, so readers see the old or the new content, never a part. Missing
// folders are created, readable by the user alone.
std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes);

// Deletes the file `path`.
std::expected<void, std::string> remove_file(const std::filesystem::path& path);

}  // namespace corvena::os
