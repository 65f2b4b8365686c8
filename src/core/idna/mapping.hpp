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

// Processing step 1 ("Map") of nontransitional processing: appends each code point of `input`
// to `out` as its status says. Disallowed code points stay, and make the result false; with
// UseSTD3ASCIIRules off, the disallowed_STD3_* statuses count as valid and mapped.
bool map(std::u32string_view input, bool use_std3_ascii_rules, std::u32string& out);

}  // namespace corvena::idna
