#include "core/unicode/normalization.hpp"

#include <algorithm>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

#include "core/unicode/normalization_data.hpp"

namespace corvena::unicode {
namespace {

// Below U+0300 every code point is a starter that no composition pairs with another starter, so
// text made only of them is its own NFC.
constexpr char32_t first_combining_code_point = 0x300;

// Hangul syllables, by formula (Unicode chapter 3.12).
constexpr char32_t s_base = 0xAC00, l_base = 0x1100, v_base = 0x1161, t_base = 0x11A7;
constexpr char32_t l_count = 19, v_count = 21, t_count = 28;
constexpr char32_t n_count = v_count * t_count, s_count = l_count * n_count;

bool is_simple(std::u32string_view text) {
    return std::ranges::all_of(text, [](char32_t c) { return c < first_combining_code_point; });
}

struct Mark {
    char32_t code_point;
    std::uint8_t combining_class;
};

void append_decomposition(std::vector<Mark>& out, char32_t c) {
    if (c >= s_base && c < s_base + s_count) {
        const char32_t index = c - s_base;
        out.push_back({l_base + index / n_count, 0});
        out.push_back({v_base + index % n_count / t_count, 0});
        if (index % t_count != 0) out.push_back({t_base + index % t_count, 0});
        return;
    }
    const auto found = std::ranges::lower_bound(data::decomposed, c);
    if (found == data::decomposed.end() || *found != c) {
        out.push_back({c, combining_class(c)});
        return;
    }
    const auto i = static_cast<std::size_t>(found - data::decomposed.begin());
    for (std::size_t k = data::decomposition_offsets[i]; k < data::decomposition_offsets[i + 1];
         ++k) {
        const char32_t piece = data::decomposition_text[k];
        out.push_back({piece, combining_class(piece)});
    }
}

// Stable sort of each run of non-starters by combining class.
void order_canonically(std::vector<Mark>& marks) {
    for (std::size_t i = 1; i < marks.size(); ++i) {
        const Mark current = marks[i];
        if (current.combining_class == 0) continue;
        std::size_t j = i;
        while (j > 0 && marks[j - 1].combining_class > current.combining_class) {
            marks[j] = marks[j - 1];
            --j;
        }
        marks[j] = current;
    }
}

std::optional<char32_t> compose(char32_t first, char32_t second) {
    if (first >= l_base && first < l_base + l_count && second >= v_base &&
        second < v_base + v_count) {
        return s_base + ((first - l_base) * v_count + (second - v_base)) * t_count;
    }
    if (first >= s_base && first < s_base + s_count && (first - s_base) % t_count == 0 &&
        second > t_base && second < t_base + t_count) {
        return first + (second - t_base);
    }
    const std::uint64_t key = std::uint64_t{first} << 21 | second;
    const auto found = std::ranges::lower_bound(data::composition_keys, key);
    if (found == data::composition_keys.end() || *found != key) return std::nullopt;
    return data::composites[static_cast<std::size_t>(found - data::composition_keys.begin())];
}

// Canonical composition of decomposed, canonically ordered text.
std::u32string compose_all(const std::vector<Mark>& marks) {
    std::u32string out;
    out.reserve(marks.size());
    std::optional<std::size_t> starter;  // position in `out` of the last starter
    int last_class = -1;                 // class of the last code point kept after it; -1: none
    for (const auto& [c, combining] : marks) {
        if (starter) {
            // Ordered text: the last code point kept after the starter has the highest class.
            const bool blocked = last_class != -1 && last_class >= combining;
            if (!blocked) {
                if (const auto composite = compose(out[*starter], c)) {
                    out[*starter] = *composite;
                    continue;
                }
            }
        }
        if (combining == 0) {
            starter = out.size();
            last_class = -1;
        } else {
            last_class = combining;
        }
        out += c;
    }
    return out;
}

}  // namespace

std::uint8_t combining_class(char32_t c) {
    if (c < first_combining_code_point) return 0;
    const auto after = std::ranges::upper_bound(data::combining_classes,
                                                static_cast<std::uint32_t>(c) << 8 | 0xFF);
    return static_cast<std::uint8_t>(*std::prev(after) & 0xFF);
}

std::u32string to_nfc(std::u32string_view text) {
    if (is_simple(text)) return std::u32string(text);
    std::vector<Mark> marks;
    marks.reserve(text.size() + 8);
    for (const char32_t c : text) append_decomposition(marks, c);
    order_canonically(marks);
    return compose_all(marks);
}

bool is_nfc(std::u32string_view text) {
    return is_simple(text) || to_nfc(text) == text;
}

}  // namespace corvena::unicode
