/*
 * Reserves a temporary file beside the chosen one and later renames it into place. Both paths
 * share a folder, so the final step is a rename within it.
 */
#include "shell/download_files.hpp"

#include "os/files.hpp"
#include "shell/download_names.hpp"

namespace corvena::shell {

std::expected<std::filesystem::path, std::string> reserve_download_file(
    const std::filesystem::path& chosen, const std::function<std::string()>& unique_part,
    std::size_t engine_suffix) {
    std::string error;
    // Bounded, so a unique_part that keeps repeating itself cannot loop forever; the last
    // attempt's error is returned.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path =
            chosen.parent_path() /
            temporary_download_name(chosen.filename().string(), unique_part(), engine_suffix);
        auto created = os::create_new_file(path);
        if (created) return path;
        error = created.error();
        // Anything but a name in use ends the search.
        std::error_code ignored;
        // symlink_status does not follow links, so a dangling link also counts as a name in use
        // and leads to another attempt.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) break;
    }
    return std::unexpected(error);
}

std::expected<void, std::string> move_download_into_place(const std::filesystem::path& temporary,
                                                          const std::filesystem::path& chosen,
                                                          bool replaces) {
    return os::rename_file(temporary, chosen, replaces ? os::Replace::yes : os::Replace::no);
}

}  // namespace corvena::shell
