#pragma once
// The character properties that IDNA's validity rules look at.

#include "core/unicode/properties_data.hpp"

namespace corvena::unicode {

struct Properties {
    BidiClass bidi;
    JoiningType joining;
    bool mark;  // General_Category Mn, Mc or Me
};

Properties properties(char32_t code_point);

}  // namespace corvena::unicode
