#pragma once
// The built-in origin from which the packaged pages are served.

#include <optional>
#include <string>
#include <string_view>

namespace corvena::shell {

inline constexpr std::string_view PACKAGED_SCHEME = "desk";
inline constexpr std::string_view PACKAGED_HOST = "app";
inline constexpr std::string_view PACKAGED_ORIGIN = "desk://app";
// The root address, which serves the start page.
inline constexpr std::string_view PACKAGED_ROOT = "desk://app/";

// The percent-decoded path ("/" when empty) of an address at exactly the packaged origin, without
// query or fragment; no value for any other address.
std::optional<std::string> packaged_path(std::string_view address);

}  // namespace corvena::shell
