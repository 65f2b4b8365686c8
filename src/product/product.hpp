#pragma once
// The product variant record: one constant value per build, chosen by the CORVENA_VARIANT setting.

#include <string_view>

namespace corvena {

struct Product {
    std::string_view key;
    std::string_view name;
    std::string_view internet_default;
    std::string_view internet_example;
    std::string_view lan_example;
    std::string_view color;
};

inline constexpr Product CORVENA_PRODUCT{
    .key = "corvena",
    .name = "Corvena",
    .internet_default = "",
    .internet_example = "https://cloud.dravik.com/s/your-school/",
    .lan_example = "https://192.168.1.10",
    .color = "#1e2a78",
};

// The sibling variant's own values belong to its build; these are stand-ins for trying it out.
inline constexpr Product BELMORA_PRODUCT{
    .key = "belmora",
    .name = "Belmora",
    .internet_default = "https://office.dravik.com",
    .internet_example = "https://office.dravik.com",
    .lan_example = "https://192.168.1.10",
    .color = "#0f6b5c",
};

#if defined(CORVENA_VARIANT_BELMORA)
inline constexpr const Product& PRODUCT = BELMORA_PRODUCT;
#else
inline constexpr const Product& PRODUCT = CORVENA_PRODUCT;
#endif

}  // namespace corvena
