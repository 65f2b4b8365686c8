#pragma once
// The built-in origin from which the packaged pages are served. Each backend gives its own value
// (a custom scheme on one engine, a plain-http host on another); the rules here hold for both.

#include <optional>
#include <string>
#include <string_view>

namespace corvena::shell {

struct PackagedOrigin {
    std::string_view scheme;  // lower case
    std::string_view host;    // lower case; no port

    // "scheme://host"
    std::string origin() const;
    // "scheme://host/", which serves the start page.
    std::string root() const;
};

// The percent-decoded path ("/" when empty) of an address at exactly `packaged`, without query or
// fragment; no value for any other address, one with user info or a port included.
[[nodiscard]] std::optional<std::string> packaged_path(std::string_view address,
                                                       const PackagedOrigin& packaged);

// True when the document at `address` belongs to `packaged`.
[[nodiscard]] bool is_packaged_address(std::string_view address, const PackagedOrigin& packaged);

// True when a document at `address` may load: a packaged page only as the top-level document of
// the web view, never in a frame, whoever frames it.
[[nodiscard]] bool may_load_document(std::string_view address, bool top_level,
                                     const PackagedOrigin& packaged);

}  // namespace corvena::shell
