#pragma once
// The URL Standard's IDNA algorithms, "domain to ASCII" and "domain to Unicode": UTS #46,
// nontransitional, with CheckBidi and CheckJoiners on and CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength set to `be_strict`.

#include <optional>
#include <string>
#include <string_view>

#include "core/idna/uts46.hpp"

namespace corvena::url {

// `domain` (UTF-8, percent-decoded) as an ASCII domain; no value means failure. Without
// `be_strict`, an empty result and one holding a forbidden domain code point fail too.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

// `domain` with its "xn--" labels decoded, for display; errors do not stop it.
idna::UnicodeDomain domain_to_unicode(std::string_view domain, bool be_strict = false);

}  // namespace corvena::url
