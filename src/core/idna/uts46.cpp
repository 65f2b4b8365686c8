#include "core/idna/uts46.hpp"

#include <algorithm>
#include <vector>

#include "core/idna/mapping.hpp"
#include "core/idna/punycode.hpp"
#include "core/idna/validity.hpp"
#include "core/unicode/normalization.hpp"
#include "core/unicode/utf8.hpp"

namespace corvena::idna {
namespace {

struct Processed {
    std::vector<std::u32string> labels;
    bool has_errors = false;
};

bool is_ascii(std::u32string_view text) {
    return std::ranges::all_of(text, [](char32_t c) { return c < 0x80; });
}

// Processing step 4 for one "xn--" label: decoded in place when it decodes; whether it is valid.
bool convert_ace_label(std::u32string& label, const Options& options) {
    if (!is_ascii(label)) return false;
    const std::string ascii(label.begin() + 4, label.end());
    auto decoded = punycode::decode(ascii);
    if (!decoded) return false;
    label = std::move(*decoded);
    if (label.empty() || is_ascii(label)) return false;
    return is_valid_label(label, options, true);
}

// UTS #46 section 4, Processing: map, normalise, break into labels, convert and validate.
Processed process(std::string_view domain, const Options& options) {
    Processed out;
    std::u32string mapped;
    mapped.reserve(domain.size());
    if (!map(unicode::decode_utf8(domain), options.use_std3_ascii_rules, mapped)) {
        out.has_errors = true;
    }
    const std::u32string normalized = unicode::to_nfc(mapped);

    for (std::size_t start = 0;;) {
        const auto dot = normalized.find(U'.', start);
        out.labels.emplace_back(normalized, start,
                                dot == std::u32string::npos ? std::u32string::npos : dot - start);
        if (dot == std::u32string::npos) break;
        start = dot + 1;
    }

    for (auto& label : out.labels) {
        const bool valid = label.starts_with(U"xn--") ? convert_ace_label(label, options)
                                                      : is_valid_label(label, options, false);
        if (!valid) out.has_errors = true;
    }
    if (options.check_bidi && std::ranges::any_of(out.labels, is_rtl_label) &&
        !std::ranges::all_of(out.labels, satisfies_bidi_rule)) {
        out.has_errors = true;
    }
    return out;
}

// UTS #46 ToASCII step 4: 1 to 253 octets without the root label's dot, labels 1 to 63 octets.
bool fits_dns(std::string_view domain) {
    if (domain.ends_with('.')) domain.remove_suffix(1);
    if (domain.empty() || domain.size() > 253) return false;
    for (std::size_t start = 0;;) {
        const auto dot = domain.find('.', start);
        const auto length = (dot == std::string_view::npos ? domain.size() : dot) - start;
        if (length == 0 || length > 63) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

std::optional<std::string> to_ascii(std::string_view domain, const Options& options) {
    const Processed processed = process(domain, options);
    if (processed.has_errors) return std::nullopt;
    std::string out;
    out.reserve(domain.size());
    for (const auto& label : processed.labels) {
        if (&label != &processed.labels.front()) out += '.';
        if (is_ascii(label)) {
            for (const char32_t c : label) out += static_cast<char>(c);
            continue;
        }
        const auto encoded = punycode::encode(label);
        if (!encoded) return std::nullopt;
        out += "xn--";
        out += *encoded;
    }
    if (options.verify_dns_length && !fits_dns(out)) return std::nullopt;
    return out;
}

UnicodeDomain to_unicode(std::string_view domain, const Options& options) {
    const Processed processed = process(domain, options);
    UnicodeDomain out{.domain = {}, .has_errors = processed.has_errors};
    for (const auto& label : processed.labels) {
        if (&label != &processed.labels.front()) out.domain += '.';
        for (const char32_t c : label) unicode::append_utf8(out.domain, c);
    }
    return out;
}

}  // namespace corvena::idna
