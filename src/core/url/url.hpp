#pragma once
// URL parsing and serialising by the WHATWG URL Standard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvena::url {

class Url {
  public:
    // Parts as the standard keeps them.
    std::string scheme;                 // lower case, without ":"
    std::string username;               // percent-encoded
    std::string password;               // percent-encoded
    std::optional<std::string> host;    // serialised host ("[::1]" for IPv6), absent for none
    std::optional<std::uint16_t> port;  // absent when none is written or it is the default
    std::vector<std::string> path;      // segments, unless the path is opaque
    std::optional<std::string> opaque_path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    bool special() const;
    bool has_opaque_path() const { return opaque_path.has_value(); }

    // Serialisations, as the URL API's getters give them.
    std::string href() const;
    std::string origin() const;  // "null" for opaque origins
    std::string protocol() const;
    std::string host_and_port() const;  // the API's "host"
    std::string hostname() const;
    std::string port_text() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;
};

// Parses `input` (with `base` for relative references). No value means failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace corvena::url
