/*
 * Wraps POSIX file calls so that their failures come back as text in the result. Most functions
 * use error_text, which adds the error number; creating and renaming give the system's message
 * alone. Descriptors belong to a guard that closes them on early returns, but the writers close
 * explicitly, because close() can report a write failure that the destructor would drop. Replacing
 * a file goes through a temporary one beside it, so the path holds either the old content or the
 * whole new one.
 */
#include "os/files.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "os/error_text.hpp"

namespace corvena::os {
namespace {

// Closes a descriptor when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting what close() says.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    // Set to -1 before the system's close() runs, even if that fails: the number may be reused at
    // once, and a second close would hit someone else's file.
    int fd_;
};

// write() may take only part of the bytes, so the span shrinks by what was taken: 10 bytes with 4
// written leaves 6 for the next turn.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return std::unexpected(last_error_text());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(wrote));
    }
    return {};
}

// The system's text alone, as a note to the user shows it.
std::string plain_error_text(int code) {
    return std::generic_category().message(code);
}

// Creates `folder` and its missing parents with mode 0700.
std::expected<void, std::string> make_folders(const std::filesystem::path& folder) {
    // The parent of a bare file name is empty and stands for the current folder.
    if (folder.empty()) return {};
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return std::unexpected(error_text(ENOTDIR));
    }
    // Parents come first: for a/b/c where only a exists, b is made and then c. A root is its own
    // parent, and the comparison ends the recursion there.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto made = make_folders(folder.parent_path()); !made) return made;
    }
    // EEXIST means the name appeared after the stat above, for instance because another process is
    // making the same folders.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_error_text());
    }
    return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> temp_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is ignored, since its meaning would depend on the current folder.
    if (tmpdir && tmpdir[0] == '/') return std::filesystem::path(tmpdir);
    return std::filesystem::path("/tmp");
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(last_error_text());
    // Examining the open descriptor rather than the path ensures that the file checked is the file
    // read.
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(last_error_text());
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotARegularFile));
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        return std::unexpected(std::string(kFileTooLarge));
    }
    // O_NONBLOCK was needed for the open alone; the reads below expect a blocking descriptor.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_error_text());
    }

    // The size seen above may be wrong (files of /proc report none) or change: the reads stop
    // one byte past the limit.
    std::string content;
    char buffer[16384];
    while (content.size() <= max_bytes) {
        // With a limit of 10 and 4 bytes read, this asks for min(16383, 6) + 1 = 7, one more than
        // allowed, to tell a full file from one too large. Adding the 1 after the min avoids
        // overflow when the limit is the largest size_t.
        const std::size_t want = std::min(sizeof buffer - 1, max_bytes - content.size()) + 1;
        const ssize_t got = ::read(file.get(), buffer, want);
        if (got == 0) return content;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error_text());
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return std::unexpected(std::string(kFileTooLarge));
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
    // Opening empties an existing file, so a later failure leaves it partly written. replace_file
    // keeps the old content until the new is complete.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) return std::unexpected(last_error_text());
    if (auto wrote = write_all(file.get(), bytes); !wrote) return wrote;
    if (!file.close()) return std::unexpected(last_error_text());
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder = path.parent_path();
    if (auto made = make_folders(folder); !made) return made;

    // The temporary file shares the target's folder because rename() cannot cross file systems.
    // mkostemp fills in the X's in place, so afterwards this string holds the real name.
    std::string temp_path = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor file(::mkostemp(temp_path.data(), O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(last_error_text());
    // Callers read errno into `text` before this runs, so unlink cannot overwrite the error being
    // reported.
    const auto fail = [&](std::string text) {
        ::unlink(temp_path.c_str());
        return std::unexpected(std::move(text));
    };
    if (auto wrote = write_all(file.get(), bytes); !wrote) return fail(wrote.error());
    // The data must be on the disk before the rename, or a crash could leave the final name
    // pointing at incomplete content.
    if (::fsync(file.get()) != 0) return fail(last_error_text());
    if (!file.close()) return fail(last_error_text());
    if (::rename(temp_path.c_str(), path.c_str()) != 0) return fail(last_error_text());

    // The rename itself lasts once the folder's entry is on the disk.
    Descriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place, so a failure here is not reported.
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

std::expected<void, std::string> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_error_text());
    return {};
}

std::expected<void, std::string> create_new_file(const std::filesystem::path& path) {
    // O_EXCL makes an existing name an error, even a dangling link, in the same step as the
    // creation.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(plain_error_text(errno));
    }
    ::close(fd);
    return {};
}

std::expected<void, std::string> rename_file(const std::filesystem::path& from,
                                             const std::filesystem::path& to, Replace replace) {
    if (replace == Replace::no) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        // These two are taken to mean that the flag is not supported. Anything else, such as
        // EEXIST, is the final answer.
        if (errno != EINVAL && errno != ENOSYS) return std::unexpected(plain_error_text(errno));
        // The file system cannot refuse in the same step: look first.
        struct stat st {};
        // lstat does not follow links, so a dangling link also counts as taken.
        if (::lstat(to.c_str(), &st) == 0) return std::unexpected(plain_error_text(EEXIST));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(plain_error_text(errno));
    return {};
}

}  // namespace corvena::os
