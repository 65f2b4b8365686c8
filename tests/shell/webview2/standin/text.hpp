#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// Conversions between the engine's UTF-16 strings and the log's UTF-8.
namespace corvena::standin {

[[nodiscard]] std::string to_utf8(std::wstring_view text);
[[nodiscard]] std::wstring to_wide(std::string_view text);

// A string the caller frees with CoTaskMemFree, as the engine's getters hand them out.
HRESULT copy_out(std::wstring_view text, LPWSTR* out);

// Takes over a string that the caller received from a getter (and frees it).
[[nodiscard]] std::optional<std::string> take_string(LPWSTR text);

[[nodiscard]] std::string base64(std::string_view bytes);
// "{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}"
[[nodiscard]] std::string guid_text(REFGUID guid);

}  // namespace corvena::standin
