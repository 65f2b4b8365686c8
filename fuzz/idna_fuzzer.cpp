// Arbitrary bytes as a domain through UTS #46 and the URL Standard's domain to ASCII and to
// Unicode, with and without beStrict. Whatever comes out as ASCII must be ASCII and map to itself
// again; decoding it for display and converting back must give it again when no error was
// recorded; the ASCII shortcut must agree with full processing; NFC must be idempotent and
// Punycode must decode what it encodes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/idna/punycode.hpp"
#include "core/idna/uts46.hpp"
#include "core/unicode/normalization.hpp"
#include "core/unicode/utf8.hpp"
#include "core/url/code_points.hpp"
#include "core/url/idna.hpp"
#include "core/url/utf8.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool is_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void check_domain(std::string_view domain, bool be_strict) {
    const auto unicode = corvena::url::domain_to_unicode(domain, be_strict);
    require(corvena::url::detail::to_valid_utf8(unicode.domain) == unicode.domain);

    const auto ascii = corvena::url::domain_to_ascii(domain, be_strict);
    if (!ascii) return;
    require(is_ascii(*ascii));
    require(corvena::url::domain_to_ascii(*ascii, be_strict) == ascii);
    const auto back = corvena::url::domain_to_unicode(*ascii, be_strict);
    require(!back.has_errors);
    require(corvena::url::domain_to_ascii(back.domain, be_strict) == ascii);
}

// The URL Standard's shortcut for ASCII domains without "xn--" labels against full processing.
void check_shortcut(std::string_view domain) {
    if (!is_ascii(domain)) return;
    auto full = corvena::idna::to_ascii(domain, corvena::idna::Options{});
    if (full &&
        (full->empty() ||
         std::ranges::any_of(*full, corvena::url::detail::is_forbidden_domain_code_point))) {
        full.reset();
    }
    require(corvena::url::domain_to_ascii(domain) == full);
}

void check_nfc_and_punycode(std::string_view bytes) {
    const std::u32string text = corvena::unicode::decode_utf8(bytes);
    const std::u32string nfc = corvena::unicode::to_nfc(text);
    require(corvena::unicode::to_nfc(nfc) == nfc);
    require(corvena::unicode::is_nfc(nfc));

    if (const auto encoded = corvena::idna::punycode::encode(text)) {
        require(is_ascii(*encoded));
        require(corvena::idna::punycode::decode(*encoded) == text);
    }
    if (const auto decoded = corvena::idna::punycode::decode(bytes)) {
        const auto again = corvena::idna::punycode::encode(*decoded);
        require(again && corvena::idna::punycode::decode(*again) == decoded);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_domain(input, false);
    check_domain(input, true);
    check_shortcut(input);
    check_nfc_and_punycode(input);
    return 0;
}
