#pragma once
// The UTS #46 IDNA mapping table (section 5), and its mapping step.

#include <string>
#include <string_view>

#include "core/idna/mapping_data.hpp"

namespace corvena::idna {

struct MappingEntry {
    Status status;
    std::u32string_view mapping;  // for mapped and disallowed_STD3_mapped
};

MappingEntry look_up(char32_t code_point);

// The table's status for an ASCII code point, without its search: upper-case letters map (to lower
// case); letters, digits, '-' and '.' are valid; the rest is disallowed_STD3_valid.
constexpr Status ascii_status(char32_t c) {
    if (c >= 'A' && c <= 'Z') return Status::mapped;
    const bool ldh = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    return ldh ? Status::valid : Status::disallowed_STD3_valid;
}

// Processing step 1 ("Map") of nontransitional processing: appends each code point of `input`
// to `out` as its status says. Disallowed code points stay, and make the result false; with
// UseSTD3ASCIIRules off, the disallowed_STD3_* statuses count as valid and mapped.
bool map(std::u32string_view input, bool use_std3_ascii_rules, std::u32string& out);

}  // namespace corvena::idna
