#pragma once
// The main window's initialization script: the product marker, then the in-page companion.

#include <string>
#include <string_view>

namespace corvena {

// The token in the companion's text that stands for the packaged origin.
inline constexpr std::string_view PACKAGED_ORIGIN_TOKEN = "__PACKAGED_ORIGIN__";

// "window.__DESK_PRODUCT=" and the key in double quotes, followed directly by `companion` with
// every PACKAGED_ORIGIN_TOKEN replaced by `packaged_origin`. The companion begins with the ";" that
// ends the marker's statement.
std::string initialization_script(std::string_view product_key, std::string_view companion,
                                  std::string_view packaged_origin);

}  // namespace corvena
