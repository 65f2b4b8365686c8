#include "core/idna/punycode.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace corvena::idna::punycode {
namespace {

constexpr std::uint32_t base = 36, t_min = 1, t_max = 26, skew = 38, damp = 700;
constexpr std::uint32_t initial_bias = 72, initial_n = 128;
constexpr std::uint32_t max_int = std::numeric_limits<std::uint32_t>::max();
constexpr char delimiter = '-';

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time) {
    delta = first_time ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - t_min) * t_max) / 2) {
        delta /= base - t_min;
        k += base;
    }
    return k + (base - t_min + 1) * delta / (delta + skew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return t_min;
    if (k >= bias + t_max) return t_max;
    return k - bias;
}

char encode_digit(std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<std::uint32_t> decode_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    return std::nullopt;
}

bool is_basic(char32_t c) {
    return c < 0x80;
}

}  // namespace

std::optional<std::string> encode(std::u32string_view input) {
    if (input.size() >= max_int) return std::nullopt;
    std::string out;
    for (const char32_t c : input) {
        if (is_basic(c)) out += static_cast<char>(c);
    }
    const auto basic = static_cast<std::uint32_t>(out.size());
    if (basic > 0) out += delimiter;

    std::uint32_t n = initial_n, delta = 0, bias = initial_bias, handled = basic;
    while (handled < input.size()) {
        std::uint32_t m = max_int;
        for (const char32_t c : input) {
            if (c >= n && c < m) m = c;
        }
        if (m - n > (max_int - delta) / (handled + 1)) return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (const char32_t c : input) {
            if (c < n && ++delta == 0) return std::nullopt;
            if (c != n) continue;
            std::uint32_t q = delta;
            for (std::uint32_t k = base;; k += base) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t) break;
                out += encode_digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += encode_digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

std::optional<std::u32string> decode(std::string_view input) {
    if (input.size() >= max_int) return std::nullopt;
    if (std::ranges::any_of(input, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::nullopt;
    }
    std::u32string out;
    const auto last_delimiter = input.rfind(delimiter);
    std::size_t in = 0;
    if (last_delimiter != std::string_view::npos && last_delimiter > 0) {
        for (const char c : input.substr(0, last_delimiter)) out += static_cast<char32_t>(c);
        in = last_delimiter + 1;
    }

    std::uint32_t n = initial_n, i = 0, bias = initial_bias;
    while (in < input.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = base;; k += base) {
            if (in >= input.size()) return std::nullopt;
            const auto digit = decode_digit(input[in++]);
            if (!digit) return std::nullopt;
            if (*digit > (max_int - i) / w) return std::nullopt;
            i += *digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (*digit < t) break;
            if (w > max_int / (base - t)) return std::nullopt;
            w *= base - t;
        }
        const auto length = static_cast<std::uint32_t>(out.size()) + 1;
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > max_int - n) return std::nullopt;
        n += i / length;
        i %= length;
        if (is_basic(n) || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

}  // namespace corvena::idna::punycode
