#include "shell/packaged_response.hpp"

namespace corvena::shell {
namespace {

constexpr std::string_view kNotFound = "Not found";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";

}  // namespace

PackagedResponse packaged_response(std::span<const PackagedFile> files, std::string_view address,
                                   const PackagedOrigin& packaged) {
    const auto path = packaged_path(address, packaged);
    const PackagedFile* file = path ? find_packaged_file(files, *path) : nullptr;
    PackagedResponse response;
    if (file) {
        response.content_type = content_type_for(file->key);
        response.bytes = file->bytes;
    } else {
        response.status = 404;
        response.content_type = kTextType;
        response.bytes = std::as_bytes(std::span(kNotFound));
    }
    response.headers = {
        {"Content-Type", response.content_type},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy", "frame-ancestors 'none'"},
        // Every load is asked for afresh, never answered from a cache.
        {"Cache-Control", "no-store"},
    };
    return response;
}

}  // namespace corvena::shell
