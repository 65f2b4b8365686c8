#pragma once
// Domain to ASCII (UTS #46, non-transitional), as the URL parser needs it.

#include <optional>
#include <string>
#include <string_view>

namespace corvena::os {

// `domain` (UTF-8, already percent-decoded) mapped and converted to ASCII with the URL Standard's
// settings (CheckHyphens off, CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off,
// Transitional_Processing off, VerifyDnsLength = be_strict). No value means failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace corvena::os
