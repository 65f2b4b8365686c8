#pragma once
// The packaged pages embedded at build time, looked up by request path.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace corvena::shell {

struct PackagedFile {
    std::string_view key;  // "/" followed by the file name
    std::span<const std::byte> bytes;
};

// The file that serves a request path: a trailing "/" is dropped and an empty path stands for
// "/index.html"; then the key itself, the key with ".html", the key with "/index.html", and last
// the start page "/index.html". Null only when there is no start page either.
const PackagedFile* find_packaged_file(std::span<const PackagedFile> files, std::string_view path);

// The content type of a file, from the extension of its key.
std::string_view content_type_for(std::string_view key);

}  // namespace corvena::shell
