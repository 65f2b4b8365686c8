#include "shell/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "os/error_text.hpp"

namespace corvena::shell {
namespace {

std::unexpected<std::string> failure(std::string_view what, int code) {
    return std::unexpected(std::string(what) + ": " + os::error_text(code));
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const auto written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<std::string> read_state_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(content).str();
}

std::expected<void, std::string> replace_state_file(const std::filesystem::path& path,
                                                    std::string_view content) {
    const auto folder = path.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure("cannot create " + folder.string(), error.value());

    // Written in full and flushed to disk under a temporary name, then renamed over the file.
    std::string temporary = (folder / (path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return failure("cannot create a file in " + folder.string(), errno);
    const auto discard = [&](std::string_view what) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure(what, code);
    };
    if (::fchmod(fd, 0600) != 0) return discard("cannot set the file mode");
    if (!write_all(fd, content)) return discard("cannot write " + temporary);
    if (::fsync(fd) != 0) return discard("cannot flush " + temporary);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return failure("cannot write " + temporary, code);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return failure("cannot replace " + path.string(), code);
    }
    // Make the rename itself durable.
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace corvena::shell
