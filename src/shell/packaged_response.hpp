#pragma once
// The answer to a request at the packaged origin, the same for every backend: a backend only
// copies it into the engine's response objects.

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/packaged_files.hpp"
#include "shell/packaged_origin.hpp"

namespace corvena::shell {

struct PackagedResponse {
    int status = 200;
    std::string_view content_type;
    std::span<const std::byte> bytes;  // static: lives as long as the program
    // Every header to send, "Content-Type" included so that page scripts can read it.
    std::vector<std::pair<std::string_view, std::string_view>> headers;
};

// The packaged file that serves `address` (find_packaged_file), or 404 with a short text for an
// address that is not at the packaged origin. The packaged pages run only as the top-level document
// of our own window: every response forbids framing (an engine that does not apply these headers
// to its custom schemes refuses framed packaged documents itself, by may_load_document).
[[nodiscard]] PackagedResponse packaged_response(std::span<const PackagedFile> files,
                                                 std::string_view address,
                                                 const PackagedOrigin& packaged);

}  // namespace corvena::shell
