#include "core/idna/mapping.hpp"

#include <algorithm>
#include <iterator>

namespace corvena::idna {

MappingEntry look_up(char32_t code_point) {
    const auto after =
        std::ranges::upper_bound(data::ranges, static_cast<std::uint32_t>(code_point) << 3 | 0x7);
    const auto i = static_cast<std::size_t>(std::prev(after) - data::ranges.begin());
    const std::size_t m = data::range_mappings[i];
    const std::size_t from = data::mapping_offsets[m];
    return {static_cast<Status>(data::ranges[i] & 0x7),
            {data::mapping_text.data() + from, data::mapping_offsets[m + 1] - from}};
}

bool map(std::u32string_view input, bool use_std3_ascii_rules, std::u32string& out) {
    bool ok = true;
    for (const char32_t c : input) {
        if (c < 0x80) {
            const Status status = ascii_status(c);
            if (use_std3_ascii_rules && status == Status::disallowed_STD3_valid) ok = false;
            out += status == Status::mapped ? c + ('a' - 'A') : c;
            continue;
        }
        const auto [status, mapping] = look_up(c);
        switch (status) {
            case Status::valid:
            case Status::deviation:
                out += c;
                break;
            case Status::ignored:
                break;
            case Status::mapped:
                out += mapping;
                break;
            case Status::disallowed_STD3_valid:
                if (use_std3_ascii_rules) ok = false;
                out += c;
                break;
            case Status::disallowed_STD3_mapped:
                if (use_std3_ascii_rules) {
                    ok = false;
                    out += c;
                } else {
                    out += mapping;
                }
                break;
            case Status::disallowed:
                ok = false;
                out += c;
                break;
        }
    }
    return ok;
}

}  // namespace corvena::idna
