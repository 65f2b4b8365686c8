#pragma once
// Reading and replacing a small file of the shell's own. Implemented by each platform backend.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvena::shell {

// The file's whole content, or no value when it cannot be read (missing included).
std::optional<std::string> read_state_file(const std::filesystem::path& path);

// Replaces the file with `content` in one step, creating its folder: readers, and a later start
// after a crash at any moment, see either the old content or the new one.
std::expected<void, std::string> replace_state_file(const std::filesystem::path& path,
                                                    std::string_view content);

}  // namespace corvena::shell
