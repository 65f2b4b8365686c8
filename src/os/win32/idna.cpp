#include "os/idna.hpp"

#include <algorithm>
#include <vector>

#include "os/domain_labels.hpp"
#include "os/win32/wide_text.hpp"
#include "os/win32/windows_api.hpp"

namespace corvena::os {
namespace {

using domain::ascii_lower;
using domain::is_ascii;
using domain::split_labels;

using IdnFunction = int(WINAPI*)(DWORD, LPCWSTR, int, LPWSTR, int);

std::optional<std::wstring> idn_convert(IdnFunction convert, const std::wstring& input) {
    if (input.empty() || input.find(L'\0') != std::wstring::npos) return std::nullopt;
    const int size = static_cast<int>(input.size());
    const int needed = convert(0, input.data(), size, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring output(static_cast<std::size_t>(needed), L'\0');
    const int written = convert(0, input.data(), size, output.data(), needed);
    if (written <= 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(written));
    return output;
}

// The system's IDN conversion of one label (which may still split, should mapping make a ".").
std::optional<std::string> system_label(std::string_view label) {
    const auto ascii = idn_convert(::IdnToAscii, to_wide(label));
    if (!ascii) return std::nullopt;
    return ascii_lower(to_utf8(*ascii));
}

// ASCII labels are only lower-cased (the system would apply the hyphen and length rules to them,
// which the URL Standard switches off); an "xn--" label must decode to a label that encodes back
// to itself. Other labels go through the system's IdnToAscii.
std::optional<std::string> label_to_ascii(std::string_view label) {
    if (!is_ascii(label)) return system_label(label);
    std::string lower = ascii_lower(label);
    if (!lower.starts_with("xn--")) return lower;
    const auto unicode = idn_convert(::IdnToUnicode, to_wide(lower));
    if (!unicode) return std::nullopt;
    const auto back = idn_convert(::IdnToAscii, *unicode);
    if (!back || ascii_lower(to_utf8(*back)) != lower) return std::nullopt;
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
