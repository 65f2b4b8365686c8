#pragma once
// The UTS #46 flags. Processing is always nontransitional (the deviation characters stay), and
// invalid Punycode is always an error.

namespace corvena::idna {

struct Options {
    bool check_hyphens = false;
    bool check_bidi = true;
    bool check_joiners = true;
    bool use_std3_ascii_rules = false;
    bool verify_dns_length = false;
};

}  // namespace corvena::idna
