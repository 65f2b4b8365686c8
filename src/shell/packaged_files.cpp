#include "shell/packaged_files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace corvena::shell {
namespace {

constexpr std::string_view kStartPage = "/index.html";

const PackagedFile* find_key(std::span<const PackagedFile> files, std::string_view key) {
    const auto found = std::ranges::find(files, key, &PackagedFile::key);
    return found == files.end() ? nullptr : &*found;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

const PackagedFile* find_packaged_file(std::span<const PackagedFile> files, std::string_view path) {
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string key = path.empty() ? std::string(kStartPage) : std::string(path);
    if (!key.starts_with('/')) key.insert(key.begin(), '/');
    for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
        if (const auto* file = find_key(files, candidate)) return file;
    }
    return find_key(files, kStartPage);
}

std::string_view content_type_for(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"webp", "image/webp"},
        {"woff2", "font/woff2"},
    }};
    const auto slash = key.rfind('/');
    const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        const auto extension = name.substr(dot + 1);
        for (const auto& [known, type] : kTypes) {
            if (equal_ignoring_case(extension, known)) return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace corvena::shell
