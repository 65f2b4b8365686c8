#include "core/json_writer.hpp"

#include <cstdint>

#include "core/unicode/utf8.hpp"

namespace corvena::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void append_string(std::string& out, std::string_view text) {
    out.push_back('"');
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const int n = unicode::utf8_sequence_length(text.substr(i));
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
