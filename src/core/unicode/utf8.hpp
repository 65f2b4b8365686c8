#pragma once
// UTF-8 to code points and back.

#include <string>
#include <string_view>

namespace corvena::unicode {

// Length of the well-formed UTF-8 sequence at the start of the non-empty `bytes`, or of its
// maximal ill-formed prefix (the bytes that one U+FFFD replaces) as a negative number.
int utf8_sequence_length(std::string_view bytes);

// The code points of `bytes`, each maximal ill-formed subsequence read as U+FFFD (as the
// Encoding Standard's UTF-8 decoder does).
std::u32string decode_utf8(std::string_view bytes);

// Appends `code_point` (a Unicode scalar value) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace corvena::unicode
