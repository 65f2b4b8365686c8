#pragma once
// Compact JSON text for command replies: no white space, members in the order written, strings
// escaped in their shortest form (\" \\ \b \f \n \r \t, other controls as \u00xx in lower case),
// everything else, "/" and non-ASCII included, written unchanged as UTF-8.

#include <string>
#include <string_view>

namespace corvena::json {

// Appends `text` as a JSON string literal. Invalid UTF-8 is not copied: each maximal ill-formed
// subsequence becomes U+FFFD, so the output is always valid UTF-8 and valid JSON.
void append_string(std::string& out, std::string_view text);

// `text` as a JSON string literal.
std::string quote(std::string_view text);

// Builds one compact JSON object, members in call order.
class ObjectWriter {
  public:
    ObjectWriter& string_member(std::string_view key, std::string_view value);
    // Closes the object and gives its text; the writer is spent afterwards.
    std::string finish();

  private:
    std::string text_ = "{";
};

}  // namespace corvena::json
