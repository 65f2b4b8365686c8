#include "support/tls_servers.hpp"

#include <sstream>

#include "support/windows_test_support.hpp"

namespace corvena::testing {
namespace {

// The servers' folder, a path of the Linux host: Wine finds it on the drive that maps "/".
std::filesystem::path folder() {
    return std::filesystem::path(CORVENA_TLS_SERVERS_DIR);
}

}  // namespace

std::optional<std::uint16_t> tls_server_port(std::string_view name) {
    std::istringstream lines(read_file(folder() / "servers.txt"));
    std::string server;
    unsigned port = 0;
    while (lines >> server >> port) {
        if (server == name) return static_cast<std::uint16_t>(port);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> certificate_der(std::string_view name) {
    const auto bytes = read_file(folder() / (std::string(name) + ".der"));
    return {bytes.begin(), bytes.end()};
}

std::string certificate_fingerprint(std::string_view name) {
    auto text = read_file(folder() / (std::string(name) + ".sha256"));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace corvena::testing
