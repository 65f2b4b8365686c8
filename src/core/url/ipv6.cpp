#include <optional>
#include <utility>

#include "core/url/code_points.hpp"
#include "core/url/ip_address.hpp"

namespace corvena::url::detail {
namespace {

int hex_value(char c) {
    return is_ascii_digit(c) ? c - '0' : to_ascii_lower(c) - 'a' + 10;
}

// Reads the dotted IPv4 tail of an IPv6 address into two pieces starting at `piece_index`.
bool parse_ipv4_tail(std::string_view input, std::size_t& pointer, Ipv6Address& address,
                     std::size_t& piece_index) {
    if (piece_index > 6) return false;
    int numbers_seen = 0;
    while (pointer < input.size()) {
        if (numbers_seen > 0) {
            if (input[pointer] != '.' || numbers_seen >= 4) return false;
            ++pointer;
        }
        if (pointer >= input.size() || !is_ascii_digit(input[pointer])) return false;
        std::optional<int> ipv4_piece;
        while (pointer < input.size() && is_ascii_digit(input[pointer])) {
            const int number = input[pointer] - '0';
            if (!ipv4_piece) {
                ipv4_piece = number;
            } else if (*ipv4_piece == 0) {
                return false;  // no leading zeros
            } else {
                ipv4_piece = *ipv4_piece * 10 + number;
            }
            if (*ipv4_piece > 255) return false;
            ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
    }
    return numbers_seen == 4;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto at_end = [&] { return pointer >= input.size(); };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') return std::nullopt;
        pointer += 2;
        compress = ++piece_index;
    }
    while (!at_end()) {
        if (piece_index == 8) return std::nullopt;
        if (input[pointer] == ':') {
            if (compress) return std::nullopt;
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        int value = 0;
        std::size_t length = 0;
        while (length < 4 && !at_end() && is_ascii_hex_digit(input[pointer])) {
            value = value * 0x10 + hex_value(input[pointer]);
            ++pointer;
            ++length;
        }
        if (!at_end() && input[pointer] == '.') {
            if (length == 0) return std::nullopt;
            pointer -= length;
            if (!parse_ipv4_tail(input, pointer, address, piece_index)) return std::nullopt;
            break;
        }
        if (!at_end() && input[pointer] == ':') {
            ++pointer;
            if (at_end()) return std::nullopt;
        } else if (!at_end()) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of at least two zero pieces.
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) ++end;
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (compress && i == *compress) {
            out += i == 0 ? "::" : ":";
            i += longest - 1;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (address[i] >> shift) & 0xF;
            if (leading && digit == 0 && shift > 0) continue;
            leading = false;
            out += hex[digit];
        }
        if (i != 7) out += ':';
    }
    return out;
}

}  // namespace corvena::url::detail
