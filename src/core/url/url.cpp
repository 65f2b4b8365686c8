// Serialisations of a parsed URL, as the URL API's getters give them.
#include "core/url/url.hpp"

#include <array>
#include <utility>

namespace corvena::url {
namespace {

constexpr std::array<std::pair<std::string_view, std::optional<std::uint16_t>>, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& [name, port] : special_schemes) {
        if (name == scheme) return port;
    }
    return std::nullopt;
}

bool Url::special() const {
    for (const auto& entry : special_schemes) {
        if (entry.first == scheme) return true;
    }
    return false;
}

std::string Url::href() const {
    std::string out = protocol();
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += '@';
        }
        out += host_and_port();
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        out += "/.";  // keeps "//" at the start of the path from reading as a host
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::string Url::origin() const {
    if (scheme == "blob") {
        const auto inner = parse(pathname());
        if (inner &&
            (inner->scheme == "http" || inner->scheme == "https" || inner->scheme == "file")) {
            return inner->origin();
        }
        return "null";
    }
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
        scheme == "wss") {
        return scheme + "://" + host_and_port();
    }
    return "null";  // file and non-special schemes have opaque origins
}

std::string Url::protocol() const {
    return scheme + ":";
}

std::string Url::host_and_port() const {
    if (!host) return "";
    if (!port) return *host;
    return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const {
    return host.value_or("");
}

std::string Url::port_text() const {
    return port ? std::to_string(*port) : "";
}

std::string Url::pathname() const {
    if (opaque_path) return *opaque_path;
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    return query && !query->empty() ? "?" + *query : "";
}

std::string Url::hash() const {
    return fragment && !fragment->empty() ? "#" + *fragment : "";
}

}  // namespace corvena::url
