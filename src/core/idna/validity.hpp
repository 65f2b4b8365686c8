#pragma once
// The UTS #46 validity criteria of a label (section 4.1) and the Bidi rule of RFC 5893.

#include <string_view>

#include "core/idna/options.hpp"

namespace corvena::idna {

// The criteria for nontransitional processing except the Bidi rule: NFC (only with `check_nfc`:
// mapped text is normalised already, a decoded "xn--" label may not be), the hyphen rules with
// CheckHyphens, else no "xn--" start; no full stop; no combining mark first; every code point
// valid or a deviation (or, with UseSTD3ASCIIRules off, disallowed_STD3_valid); and with
// CheckJoiners the ContextJ rules of RFC 5892 appendix A for ZWNJ and ZWJ.
bool is_valid_label(std::u32string_view label, const Options& options, bool check_nfc);

// Whether the label holds a code point of Bidi class R, AL or AN: a domain name with such a
// label is a Bidi domain name, whose every label must then satisfy the Bidi rule.
bool is_rtl_label(std::u32string_view label);

// The six conditions of RFC 5893 section 2; an empty label satisfies them.
bool satisfies_bidi_rule(std::u32string_view label);

}  // namespace corvena::idna
