#include "core/base64.hpp"

#include <array>
#include <optional>

namespace corvena::base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of each byte, or -1 outside the alphabet ("=" included).
constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}();

int value_of(char c) {
    return kValues[static_cast<unsigned char>(c)];
}
bool in_alphabet(char c) {
    return value_of(c) >= 0;
}

std::unexpected<std::string> symbol_fault(std::string_view prefix, std::string_view text,
                                          std::size_t offset) {
    return std::unexpected(std::string(prefix) +
                           std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
                           std::to_string(offset) + ".");
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text) {
    constexpr std::string_view kInvalidSymbol = "Invalid symbol ";
    const std::size_t length = text.size();
    if (length == 0) return std::vector<std::uint8_t>{};

    // A stray last character of an otherwise whole text is named before anything else.
    if (length % 4 == 1 && !in_alphabet(text.back()) && text.back() != '=') {
        return symbol_fault(kInvalidSymbol, text, length - 1);
    }

    // The last group: the last four characters, or the one to three left over.
    const std::size_t last_size = length % 4 == 0 ? 4 : length % 4;
    const std::size_t last_start = length - last_size;
    for (std::size_t i = 0; i < last_start; ++i) {
        if (!in_alphabet(text[i])) return symbol_fault(kInvalidSymbol, text, i);
    }

    std::optional<std::size_t> first_pad;
    std::size_t data_size = 0;  // characters of the last group before its padding
    for (std::size_t i = last_start; i < length; ++i) {
        if (text[i] == '=') {
            if (i - last_start < 2) return symbol_fault(kInvalidSymbol, text, i);
            if (!first_pad) first_pad = i;
            continue;
        }
        if (first_pad) return symbol_fault(kInvalidSymbol, text, *first_pad);
        if (!in_alphabet(text[i])) return symbol_fault(kInvalidSymbol, text, i);
        ++data_size;
    }

    if (last_size == 1) return std::unexpected("Invalid input length: " + std::to_string(length));
    if (last_size != 4) return std::unexpected(std::string("Invalid padding"));

    // Two characters carry one byte and four spare bits, three carry two bytes and two spare bits.
    const std::size_t last_data = last_start + data_size - 1;
    const int spare_mask = data_size == 2 ? 0x0F : data_size == 3 ? 0x03 : 0;
    if ((value_of(text[last_data]) & spare_mask) != 0) {
        return symbol_fault("Invalid last symbol ", text, last_data);
    }

    std::vector<std::uint8_t> bytes;
    bytes.reserve(last_start / 4 * 3 + (data_size - 1));
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < last_start + data_size; ++i) {
        bits = (bits << 6 | static_cast<std::uint32_t>(value_of(text[i]))) & 0xFFFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held & 0xFF));
        }
    }
    return bytes;
}

}  // namespace corvena::base64
