#include "os/private_files.hpp"

#include <system_error>

#include "os/error_text.hpp"

namespace corvena::os {

// The per-user folders (under the user's profile) admit the user, the system and administrators
// alone, and what is made in them inherits that.
void keep_new_files_private() {}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error_text(error.value()));
    return {};
}

}  // namespace corvena::os
