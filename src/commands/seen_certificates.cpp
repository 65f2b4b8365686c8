#include "commands/seen_certificates.hpp"

#include <algorithm>
#include <map>

namespace corvena::commands {
namespace {

std::map<Sha256Digest, std::vector<std::string>>& seen() {
    static std::map<Sha256Digest, std::vector<std::string>> hosts;
    return hosts;
}

}  // namespace

void remember_certificate_host(const Sha256Digest& certificate, std::string_view host) {
    auto& hosts = seen()[certificate];
    if (std::ranges::find(hosts, host) == hosts.end()) hosts.emplace_back(host);
}

std::vector<std::string> certificate_hosts(const Sha256Digest& certificate) {
    const auto found = seen().find(certificate);
    return found == seen().end() ? std::vector<std::string>{} : found->second;
}

}  // namespace corvena::commands
