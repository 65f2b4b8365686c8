#pragma once
// The application's identity towards the shell and the system.

#include <string_view>

#include "main/product.hpp"

namespace corvena {

inline constexpr std::string_view APP_VERSION = "1.0.0";
inline constexpr std::string_view MAKER_NAME = "Dravik";
// Reverse-domain name: the maker's domain, the product key and "desk".
#if defined(CORVENA_VARIANT_BELMORA)
inline constexpr std::string_view APP_IDENTIFIER = "com.dravik.belmora.desk";
#else
inline constexpr std::string_view APP_IDENTIFIER = "com.dravik.corvena.desk";
#endif

}  // namespace corvena
