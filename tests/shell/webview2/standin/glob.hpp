#pragma once

#include <string_view>

namespace corvena::standin {

// The engine's filter patterns: `*` matches any run of characters, `?` exactly one, and `\` takes
// the next character literally (a trailing `\` stands for itself). The whole text must match.
[[nodiscard]] bool glob_matches(std::wstring_view pattern, std::wstring_view text);

// The URI as filters see it: without its fragment.
[[nodiscard]] std::wstring_view without_fragment(std::wstring_view uri);

}  // namespace corvena::standin
