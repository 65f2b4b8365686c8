#pragma once
// Where a download is written until it is complete, and how it takes its place: a hidden file
// beside the chosen one, moved over it only when complete.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace corvena::shell {

// Creates the empty temporary file for a download into `chosen` (temporary_download_name, with
// room for the `engine_suffix` bytes that the engine adds while it writes), under a name that no
// file has; `unique_part` gives a fresh unique part for each attempt.
[[nodiscard]] std::expected<std::filesystem::path, std::string> reserve_download_file(
    const std::filesystem::path& chosen, const std::function<std::string()>& unique_part,
    std::size_t engine_suffix);

// Moves the complete download at `temporary` to `chosen`: over the file there when the user agreed
// to replace it (`replaces`), else only where no file has appeared meanwhile.
[[nodiscard]] std::expected<void, std::string> move_download_into_place(
    const std::filesystem::path& temporary, const std::filesystem::path& chosen, bool replaces);

}  // namespace corvena::shell
