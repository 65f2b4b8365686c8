#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/idna.hpp"

#include "os/domain_labels.hpp"

namespace corvena::os {
namespace {

using domain::ascii_lower;
using domain::is_ascii;
using domain::split_labels;

// libidn2's UTS #46 lookup of one label (which it may still split, should mapping make a ".").
std::optional<std::string> idn2_label(const std::string& label) {
    if (label.find('\0') != std::string::npos) return std::nullopt;  // cannot pass a C string
    char* out = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(label.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&out), IDN2_NONTRANSITIONAL);
    const std::unique_ptr<char, decltype(&idn2_free)> owned(out, &idn2_free);
    if (rc != IDN2_OK || out == nullptr) return std::nullopt;
    return std::string(out);
}

// ASCII labels are only lower-cased (libidn2 would apply the hyphen and length rules to them,
// which the URL Standard switches off); an "xn--" label must decode to a valid label that
// encodes back to itself. Other labels go through libidn2, which is stricter than UTS #46 in
// three ways: it refuses what IDNA2008 disallows (symbols such as U+2603, emoji), hyphens at
// either end or in the third and fourth places, and labels longer than 63 octets.
std::optional<std::string> label_to_ascii(std::string_view label) {
    if (!is_ascii(label)) return idn2_label(std::string(label));
    std::string lower = ascii_lower(label);
    if (!lower.starts_with("xn--")) return lower;
    const auto checked = idn2_label(lower);
    if (!checked || *checked != lower) return std::nullopt;
    return lower;
}

// UTS #46 VerifyDnsLength: 1 to 253 octets without a trailing root dot, labels 1 to 63 octets.
bool fits_dns(std::string_view domain) {
    if (domain.ends_with('.')) domain.remove_suffix(1);
    if (domain.empty() || domain.size() > 253) return false;
    std::size_t start = 0;
    for (;;) {
        const auto dot = domain.find('.', start);
        const auto length = (dot == std::string_view::npos ? domain.size() : dot) - start;
        if (length == 0 || length > 63) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    std::string result;
    bool first = true;
    for (const auto label : split_labels(domain)) {
        auto ascii = label_to_ascii(label);
        if (!ascii) return std::nullopt;
        if (!first) result += '.';
        result += *ascii;
        first = false;
    }
    if (be_strict && !fits_dns(result)) return std::nullopt;
    return result;
}

}  // namespace corvena::os
