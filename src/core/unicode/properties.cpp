#include "core/unicode/properties.hpp"

#include <algorithm>
#include <iterator>

namespace corvena::unicode {

Properties properties(char32_t code_point) {
    const auto after = std::ranges::upper_bound(
        data::property_runs, static_cast<std::uint32_t>(code_point) << 9 | 0x1FF);
    const std::uint32_t run = *std::prev(after);
    return {static_cast<BidiClass>(run & 0x1F), static_cast<JoiningType>(run >> 5 & 0x7),
            (run >> 8 & 1) != 0};
}

}  // namespace corvena::unicode
