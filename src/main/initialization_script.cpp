#include "main/initialization_script.hpp"

namespace corvena {

std::string initialization_script(std::string_view product_key, std::string_view companion,
                                  std::string_view packaged_origin) {
    // Keys are lower-case letters: nothing in them needs escaping.
    std::string script = "window.__DESK_PRODUCT=\"" + std::string(product_key) + "\"";
    while (!companion.empty()) {
        const auto token = companion.find(PACKAGED_ORIGIN_TOKEN);
        script.append(companion.substr(0, token));
        if (token == std::string_view::npos) break;
        script.append(packaged_origin);
        companion.remove_prefix(token + PACKAGED_ORIGIN_TOKEN.size());
    }
    return script;
}

}  // namespace corvena
