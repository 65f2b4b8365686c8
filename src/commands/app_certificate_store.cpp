#include "commands/app_certificate_store.hpp"

#include <algorithm>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands/seen_certificates.hpp"
#include "core/base64.hpp"
#include "core/fingerprint.hpp"
#include "os/app_folders.hpp"
#include "os/certificate_names.hpp"
#include "os/files.hpp"
#include "os/sha256.hpp"
#include "product/app_identity.hpp"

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
    const auto folders = os::app_folders(APP_IDENTIFIER);
    if (!folders) return std::unexpected(folders.error());
    return folders->data / "trusted-certificates";
}

namespace {

std::expected<TrustedCertificate, std::string> read_saved(const std::filesystem::path& path) {
    const auto text = os::read_file(path);
    if (!text) return std::unexpected(text.error());
    return parse_saved(*text);
}

// Saves `certificate` (keeping hosts that it was trusted for before) and has the engine use it.
std::expected<TrustOutcome, std::string> save_and_apply(TrustedCertificate certificate,
                                                        const std::filesystem::path& path) {
    if (const auto earlier = read_saved(path)) {
        for (const auto& host : earlier->hosts) add_host(certificate.hosts, host);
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

}  // namespace

void add_to_app_store(std::span<const std::uint8_t> der, AddedToStore done) {
    if (!os::certificate_names(der)) return done(TrustOutcome::refused);
    const auto digest = os::sha256(der);
    if (!digest) return done(std::unexpected(digest.error()));
    TrustedCertificate certificate{{der.begin(), der.end()}, certificate_hosts(*digest)};
    if (certificate.hosts.empty()) return done(TrustOutcome::refused);

    const auto folder = trusted_certificates_folder();
    if (!folder) return done(std::unexpected(folder.error()));
    auto path = *folder / (hex_lower(*digest) + ".json");
    if (const auto saved = read_saved(path);
        saved && std::ranges::all_of(certificate.hosts, [&](const auto& host) {
            return std::ranges::find(saved->hosts, host) != saved->hosts.end();
        })) {
        return done(save_and_apply(std::move(certificate), path));
    }

    const auto& confirm = hooks().confirm;
    if (!confirm) return done(TrustOutcome::refused);
    TrustRequest request{certificate.hosts, fingerprint_text(*digest)};
    confirm(request, [certificate = std::move(certificate), path = std::move(path),
                      done = std::move(done)](bool trust) mutable {
        if (!trust) return done(TrustOutcome::refused);
        done(save_and_apply(std::move(certificate), path));
    });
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
        auto saved = read_saved(path);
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
