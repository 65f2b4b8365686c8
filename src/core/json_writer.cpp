#include "core/json_writer.hpp"

#include <cstdint>

namespace corvena::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `s` (Unicode Table 3-7), or the length
// of its maximal ill-formed prefix as a negative number.
int utf8_sequence(std::string_view s) {
    auto byte = [&](size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(0);
    int need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= need; ++i) {
        if (static_cast<size_t>(i) >= s.size()) return -i;
        const std::uint8_t b = byte(static_cast<size_t>(i));
        const std::uint8_t min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) return -i;
    }
    return need + 1;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
    out.push_back('"');
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const int n = utf8_sequence(text.substr(i));
            if (n > 0) {
                out.append(text.substr(i, static_cast<size_t>(n)));
                i += static_cast<size_t>(n);
            } else {
                out.append(kReplacement);
                i += static_cast<size_t>(-n);
            }
            continue;
        }
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                if (c < 0x20) {
                    out.append("\\u00");
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_string(out, text);
    return out;
}

ObjectWriter& ObjectWriter::string_member(std::string_view key, std::string_view value) {
    if (text_.size() > 1) text_.push_back(',');
    append_string(text_, key);
    text_.push_back(':');
    append_string(text_, value);
    return *this;
}

std::string ObjectWriter::finish() {
    text_.push_back('}');
    return std::move(text_);
}

}  // namespace corvena::json
