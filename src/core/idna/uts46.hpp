#pragma once
// UTS #46 (Unicode IDNA Compatibility Processing) ToASCII and ToUnicode, nontransitional, on
// UTF-8 text (an ill-formed sequence reads as U+FFFD, which is disallowed).

#include <optional>
#include <string>
#include <string_view>

#include "core/idna/options.hpp"

namespace corvena::idna {

// ToASCII: the domain name with each label that is not ASCII in its "xn--" form; no value when
// processing, Punycode encoding or (with VerifyDnsLength) the DNS length limits record an error.
std::optional<std::string> to_ascii(std::string_view domain, const Options& options);

struct UnicodeDomain {
    std::string domain;  // UTF-8; labels that failed stay as they were after mapping
    bool has_errors = false;
};

// ToUnicode: the domain name with its "xn--" labels decoded, and whether any error was recorded.
UnicodeDomain to_unicode(std::string_view domain, const Options& options);

}  // namespace corvena::idna
