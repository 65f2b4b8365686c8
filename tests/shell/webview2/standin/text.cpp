/*
 * Converts between the UTF-16 of Windows and UTF-8, and passes strings over the COM boundary,
 * where buffers belong to the COM task allocator. copy_out gives the caller a new buffer to free,
 * while take_string takes over a buffer and frees it. base64 and guid_text turn binary values into
 * text.
 */
#include "text.hpp"

#include <objbase.h>

#include <algorithm>
#include <cstring>

namespace corvena::standin {

std::string to_utf8(std::wstring_view text) {
    // Needed because the conversion call treats a length of 0 as an error.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call only measures, the second fills. With an explicit size no terminator is
    // counted or written.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

std::wstring to_wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // With no flags set, invalid UTF-8 becomes U+FFFD and the call does not fail.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
    return result;
}

HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    // One more character for the terminator: "ab" takes 6 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
    (*out)[text.size()] = L'\0';
    return S_OK;
}

// Null gives nullopt, distinct from an empty string. The pointer must not be used afterwards.
std::optional<std::string> take_string(LPWSTR text) {
    if (!text) return std::nullopt;
    std::string result = to_utf8(text);
    CoTaskMemFree(text);
    return result;
}

std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string result;
    // Four digits for each started group of three bytes: 4 bytes give 6 / 3 * 4 = 8.
    result.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            group <<= 8;
            // Without the cast a negative char would set the higher bits of the group too.
            if (j < count) group |= static_cast<unsigned char>(bytes[i + j]);
        }
        // n bytes give n + 1 digits, then padding. The single byte 0x4D makes the group 0x4D0000,
        // whose first digits are 19 and 16: "TQ==".
        for (std::size_t j = 0; j < 4; ++j) {
            result += j <= count ? digits[(group >> (18 - 6 * j)) & 0x3f] : '=';
        }
    }
    return result;
}

std::string guid_text(REFGUID guid) {
    wchar_t text[40];
    // The length includes the terminator, which the subtraction below drops; 0 means that the
    // buffer was too small.
    const int length = StringFromGUID2(guid, text, 40);
    return length > 0 ? to_utf8(std::wstring_view(text, static_cast<std::size_t>(length - 1)))
                      : std::string();
}

}  // namespace corvena::standin
