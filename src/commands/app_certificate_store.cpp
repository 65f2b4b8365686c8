#include "commands/app_certificate_store.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "commands/seen_certificates.hpp"
#include "core/base64.hpp"
#include "core/fingerprint.hpp"
#include "main/app_identity.hpp"
#include "os/certificate_names.hpp"
#include "os/files.hpp"
#include "os/sha256.hpp"

namespace corvena::commands {
namespace {

struct Hooks {
    TrustConfirmation confirm;
    TrustApplier apply;
};

Hooks& hooks() {
    static Hooks installed;
    return installed;
}

bool is_dns_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// A dNSName as a URL host; wildcards and anything but plain letters, digits, "-", "_" and "."
// match no host exactly and are left out.
std::optional<std::string> dns_host(std::string_view name) {
    if (name.empty() || !std::ranges::all_of(name, is_dns_character)) return std::nullopt;
    std::string host(name);
    std::ranges::transform(host, host.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return host;
}

// An iPAddress as the URL Standard serialises hosts: dotted decimal, or compressed IPv6 in
// brackets.
std::optional<std::string> ip_host(std::span<const std::uint8_t> ip) {
    if (ip.size() == 4) {
        return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) +
               "." + std::to_string(ip[3]);
    }
    if (ip.size() != 16) return std::nullopt;
    unsigned pieces[8];
    for (int i = 0; i < 8; ++i) pieces[i] = unsigned{ip[2 * i]} << 8 | ip[2 * i + 1];
    // The first longest run of two or more zero pieces is written "::".
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        int run = 0;
        while (i + run < 8 && pieces[i + run] == 0) ++run;
        if (run > best) {
            best = run;
            compress = i;
        }
        i += run > 0 ? run : 1;
    }
    std::ostringstream out;
    out << '[' << std::hex;
    for (int i = 0; i < 8; ++i) {
        if (i == compress) {
            out << (i == 0 ? "::" : ":");
            i += best - 1;
            continue;
        }
        out << pieces[i];
        if (i != 7) out << ':';
    }
    out << ']';
    return out.str();
}

std::string hex(const Sha256Digest& digest) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

void add_host(std::vector<std::string>& hosts, std::string host) {
    if (std::ranges::find(hosts, host) == hosts.end()) hosts.push_back(std::move(host));
}

// A saved file: {"hosts":["school.lan"],"der_b64":"MII…"}.
std::expected<TrustedCertificate, std::string> parse_saved(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::unexpected("not a saved certificate");
    const auto hosts = json.find("hosts");
    const auto der_b64 = json.find("der_b64");
    if (hosts == json.end() || !hosts->is_array() || der_b64 == json.end() ||
        !der_b64->is_string()) {
        return std::unexpected("not a saved certificate");
    }
    TrustedCertificate saved;
    for (const auto& host : *hosts) {
        if (!host.is_string()) return std::unexpected("not a saved certificate");
        saved.hosts.push_back(host.get<std::string>());
    }
    auto der = base64::decode(der_b64->get<std::string>());
    if (!der) return std::unexpected(der.error());
    saved.der = std::move(*der);
    return saved;
}

std::string saved_text(const TrustedCertificate& certificate) {
    nlohmann::json json = nlohmann::json::object();
    json["hosts"] = certificate.hosts;
    json["der_b64"] = base64::encode(certificate.der);
    return json.dump();
}

}  // namespace

void set_trust_confirmation(TrustConfirmation confirm) {
    hooks().confirm = std::move(confirm);
}
void set_trust_applier(TrustApplier apply) {
    hooks().apply = std::move(apply);
}

std::expected<std::filesystem::path, std::string> trusted_certificates_folder() {
    auto data = os::user_data_folder();
    if (!data) return std::unexpected(data.error());
    return *data / std::string(APP_IDENTIFIER) / "trusted-certificates";
}

std::expected<TrustOutcome, std::string> add_to_app_store(std::span<const std::uint8_t> der) {
    const auto names = os::certificate_names(der);
    if (!names) return TrustOutcome::refused;
    const auto digest = os::sha256(der);
    if (!digest) return std::unexpected(digest.error());

    TrustedCertificate certificate{{der.begin(), der.end()}, certificate_hosts(*digest)};
    for (const auto& name : names->dns) {
        if (auto host = dns_host(name)) add_host(certificate.hosts, std::move(*host));
    }
    for (const auto& ip : names->ips) {
        if (auto host = ip_host(ip)) add_host(certificate.hosts, std::move(*host));
    }
    if (certificate.hosts.empty()) return TrustOutcome::refused;

    const auto& confirm = hooks().confirm;
    if (!confirm || !confirm(TrustRequest{certificate.hosts, fingerprint_text(*digest)})) {
        return TrustOutcome::refused;
    }

    const auto folder = trusted_certificates_folder();
    if (!folder) return std::unexpected(folder.error());
    const auto path = *folder / (hex(*digest) + ".json");
    // Hosts for which the same certificate was trusted before stay bound to it.
    if (const auto text = os::read_file(path)) {
        if (const auto earlier = parse_saved(*text)) {
            for (const auto& host : earlier->hosts) add_host(certificate.hosts, host);
        }
    }
    const std::string text = saved_text(certificate);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (auto saved = os::replace_file(path, bytes); !saved) return std::unexpected(saved.error());

    const auto& apply = hooks().apply;
    if (apply && !apply(certificate)) {
        (void)os::remove_file(path);
        return TrustOutcome::refused;
    }
    return TrustOutcome::added;
}

std::vector<TrustedCertificate> saved_trusted_certificates() {
    std::vector<TrustedCertificate> certificates;
    const auto folder = trusted_certificates_folder();
    if (!folder) {
        std::cerr << "Skipped saved certificates: " << folder.error() << '\n';
        return certificates;
    }
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(*folder, error), end; !error && it != end;
         it.increment(error)) {
        const auto& path = it->path();
        if (path.extension() == ".json" && !path.filename().string().starts_with(".")) {
            files.push_back(path);
        }
    }
    std::ranges::sort(files);
    for (const auto& path : files) {
        const auto text = os::read_file(path);
        auto saved =
            text ? parse_saved(*text)
                 : std::expected<TrustedCertificate, std::string>(std::unexpect, text.error());
        if (!saved) {
            std::cerr << "Skipped saved certificate " << path.string() << ": " << saved.error()
                      << '\n';
            continue;
        }
        certificates.push_back(std::move(*saved));
    }
    return certificates;
}

}  // namespace corvena::commands
