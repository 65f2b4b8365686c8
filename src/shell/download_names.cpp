/*
 * Turns a suggested name into one fit to offer, derives the temporary name from the final one, and
 * words the outcome messages. clean_download_name first makes the text valid UTF-8, because
 * sequence_length and code_point rely on that. Both name builders shorten through cut, so no
 * character is split.
 */
#include "shell/download_names.hpp"

#include <algorithm>

#include "core/url/utf8.hpp"

namespace corvena::shell {
namespace {

// The longest extension kept when a long name is cut, its dot included.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 16;

constexpr std::string_view TEMPORARY_SUFFIX = ".part";

// The length of the sequence that `lead` starts, in valid UTF-8.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The code point of one whole sequence of valid UTF-8.
char32_t code_point(std::string_view sequence) {
    // The mask keeps the lead byte's payload bits, by sequence length. For E2 82 AC it leaves 2,
    // and the two following bytes add six bits each, giving U+20AC.
    static constexpr unsigned char kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size() - 1];
    for (const char byte : sequence.substr(1)) {
        point = (point << 6) | (static_cast<unsigned char>(byte) & 0x3F);
    }
    return point;
}

bool is_dropped(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool reordering = c == 0x061C || c == 0x200E || c == 0x200F ||
                            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return control || reordering;
}

// `text` cut to at most `limit` bytes, backing off to the start of a UTF-8 sequence.
std::string_view cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. Cutting the three bytes 61 C3 A9 at 2 backs off to 1.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string clean_download_name(std::string_view suggested) {
    const std::string valid = url::detail::to_valid_utf8(suggested);
    std::string kept;
    for (std::size_t at = 0; at < valid.size();) {
        const auto sequence = std::string_view(valid).substr(
            at, sequence_length(static_cast<unsigned char>(valid[at])));
        // Dropping comes before the dot check; otherwise an invisible character in front of a
        // leading dot would shield it.
        if (!is_dropped(code_point(sequence))) kept += sequence;
        at += sequence.size();
    }

    std::string_view name = kept;
    if (const auto separator = name.find_last_of("/\\"); separator != std::string_view::npos) {
        name.remove_prefix(separator + 1);
    }
    // A name made of dots alone gives npos, which min turns into the full length, so ".." ends up
    // empty and gets the fallback.
    name.remove_prefix(std::min(name.find_first_not_of('.'), name.size()));
    if (name.empty()) return std::string(FALLBACK_DOWNLOAD_NAME);
    if (name.size() <= MAX_FILE_NAME_BYTES) return std::string(name);

    const auto dot = name.rfind('.');
    // The length counts the dot. A name of 300 bytes ending in ".pdf" keeps those 4 bytes and has
    // its stem cut to at most 251; one ending in ".tar.gz" keeps just ".gz".
    const bool keeps_extension =
        dot != std::string_view::npos && name.size() - dot <= MAX_KEPT_EXTENSION_BYTES;
    const auto extension = keeps_extension ? name.substr(dot) : std::string_view();
    const auto stem = keeps_extension ? name.substr(0, dot) : name;
    return std::string(cut(stem, MAX_FILE_NAME_BYTES - extension.size())) + std::string(extension);
}

std::string temporary_download_name(std::string_view final_name, std::string_view unique,
                                    std::size_t engine_suffix) {
    // The 2 stands for the two dots around the final name. With a unique part of 8 bytes and no
    // engine suffix, 15 bytes are added and 240 remain for the name.
    const std::size_t added = 2 + unique.size() + TEMPORARY_SUFFIX.size() + engine_suffix;
    // The comparison keeps the unsigned subtraction from wrapping; with no room left, the final
    // name is cut to nothing.
    const std::size_t room = MAX_FILE_NAME_BYTES > added ? MAX_FILE_NAME_BYTES - added : 0;
    return "." + std::string(cut(final_name, room)) + "." + std::string(unique) +
           std::string(TEMPORARY_SUFFIX);
}

std::string download_saved_text(std::string_view file_name, std::string_view folder_name) {
    return "Saved " + std::string(file_name) + " in " + std::string(folder_name);
}

std::string download_failed_text(std::string_view file_name, std::string_view reason) {
    return "Could not download " + std::string(file_name) + ": " + std::string(reason);
}

}  // namespace corvena::shell
