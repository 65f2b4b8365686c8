#include "core/idna/validity.hpp"

#include <algorithm>

#include "core/idna/mapping.hpp"
#include "core/unicode/normalization.hpp"
#include "core/unicode/properties.hpp"

namespace corvena::idna {
namespace {

using unicode::BidiClass;
using unicode::JoiningType;

constexpr char32_t zwnj = 0x200C, zwj = 0x200D;
constexpr std::uint8_t virama = 9;  // Canonical_Combining_Class=Virama

bool has_valid_status(char32_t c, bool use_std3_ascii_rules) {
    switch (c < 0x80 ? ascii_status(c) : look_up(c).status) {
        case Status::valid:
        case Status::deviation:
            return true;
        case Status::disallowed_STD3_valid:
            return !use_std3_ascii_rules;
        case Status::mapped:
        case Status::ignored:
        case Status::disallowed:
        case Status::disallowed_STD3_mapped:
            return false;
    }
    return false;
}

// Whether, from `from` on in the direction `step`, the first code point not of Joining_Type T
// joins on the side `side` (is of that type or D).
bool joins_on(std::u32string_view label, std::ptrdiff_t from, int step, JoiningType side) {
    for (auto i = from; i >= 0 && i < std::ssize(label); i += step) {
        const auto type = unicode::properties(label[static_cast<std::size_t>(i)]).joining;
        if (type == JoiningType::transparent) continue;
        return type == side || type == JoiningType::dual_joining;
    }
    return false;
}

// RFC 5892 appendix A.1 and A.2 for the joiner at `at`.
bool joiner_in_context(std::u32string_view label, std::size_t at) {
    if (at > 0 && unicode::combining_class(label[at - 1]) == virama) return true;
    if (label[at] == zwj) return false;
    // (Joining_Type:{L,D})(Joining_Type:T)* ZWNJ (Joining_Type:T)*(Joining_Type:{R,D})
    const auto i = static_cast<std::ptrdiff_t>(at);
    return joins_on(label, i - 1, -1, JoiningType::left_joining) &&
           joins_on(label, i + 1, 1, JoiningType::right_joining);
}

}  // namespace

bool is_valid_label(std::u32string_view label, const Options& options, bool check_nfc) {
    if (check_nfc && !unicode::is_nfc(label)) return false;
    if (options.check_hyphens) {
        if (label.size() >= 4 && label[2] == '-' && label[3] == '-') return false;
        if (label.starts_with('-') || label.ends_with('-')) return false;
    } else if (label.starts_with(U"xn--")) {
        return false;
    }
    if (label.find(U'.') != std::u32string_view::npos) return false;
    if (!label.empty() && label[0] >= 0x80 && unicode::properties(label[0]).mark) return false;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char32_t c = label[i];
        if (!has_valid_status(c, options.use_std3_ascii_rules)) return false;
        if (options.check_joiners && (c == zwnj || c == zwj) && !joiner_in_context(label, i)) {
            return false;
        }
    }
    return true;
}

bool is_rtl_label(std::u32string_view label) {
    return std::ranges::any_of(label, [](char32_t c) {
        if (c < 0x80) return false;
        const auto bidi = unicode::properties(c).bidi;
        return bidi == BidiClass::R || bidi == BidiClass::AL || bidi == BidiClass::AN;
    });
}

bool satisfies_bidi_rule(std::u32string_view label) {
    if (label.empty()) return true;
    using enum BidiClass;
    const auto first = unicode::properties(label[0]).bidi;
    if (first != L && first != R && first != AL) return false;  // rule 1
    const bool rtl = first != L;

    // The last code point that is not NSM (rules 3 and 6).
    auto last = label.size();
    while (last > 0 && unicode::properties(label[last - 1]).bidi == NSM) --last;
    if (last == 0) return false;
    const auto end = unicode::properties(label[last - 1]).bidi;

    bool has_en = false, has_an = false;
    for (const char32_t c : label) {
        const auto bidi = unicode::properties(c).bidi;
        has_en = has_en || bidi == EN;
        has_an = has_an || bidi == AN;
        const bool common = bidi == EN || bidi == ES || bidi == CS || bidi == ET || bidi == ON ||
                            bidi == BN || bidi == NSM;
        if (rtl ? !(common || bidi == R || bidi == AL || bidi == AN)  // rule 2
                : !(common || bidi == L)) {                           // rule 5
            return false;
        }
    }
    if (rtl) return (end == R || end == AL || end == EN || end == AN) && !(has_en && has_an);
    return end == L || end == EN;  // rule 6
}

}  // namespace corvena::idna
