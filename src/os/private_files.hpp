#pragma once
// Keeping what the app and its web engine store the user's alone.

#include <expected>
#include <filesystem>
#include <string>

namespace corvena::os {

// Files and folders that this process and the processes it starts make from now on are readable
// by the user alone. POSIX: the file-mode mask 077 (folders 0700, files 0600). Windows: nothing to
// do, the per-user folders' access list already admits the user alone. Call first, before any
// thread or child process starts.
void keep_new_files_private();

// Makes `folder` and its missing parents as keep_new_files_private would, and narrows an existing
// `folder` of the user's that others could read or enter to the user alone. Errors are the
// system's text.
[[nodiscard]] std::expected<void, std::string> make_private_folder(
    const std::filesystem::path& folder);

}  // namespace corvena::os
