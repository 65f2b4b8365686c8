/*
 * Keeps files and folders closed to other accounts, through the process's creation mask and by
 * tightening a folder that already exists.
 */
#include "os/private_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "os/error_text.hpp"

namespace corvena::os {

// The mask applies to the whole process: a file requested with mode 0666 is created with 0600.
void keep_new_files_private() {
    ::umask(077);
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error_text(error.value()));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(last_error_text());
    if (!S_ISDIR(st.st_mode)) return std::unexpected(error_text(ENOTDIR));
    // Another account's folder (or a link to one) is left alone.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return {};
    // Only the owner's bits are kept, so 0755 becomes 0700 and 0550 becomes 0500.
    if (::chmod(folder.c_str(), st.st_mode & 0700) != 0) return std::unexpected(last_error_text());
    return {};
}

}  // namespace corvena::os
