#include "main/initialization_script.hpp"

#include <gtest/gtest.h>

namespace corvena {
namespace {

TEST(InitializationScriptTest, PutsTheMarkerBeforeTheCompanion) {
    const struct {
        std::string_view companion;
        std::string_view script;
    } cases[] = {
        {";", R"(window.__DESK_PRODUCT="corvena";)"},
        {"", R"(window.__DESK_PRODUCT="corvena")"},
        {";/* c */const START='__PACKAGED_ORIGIN__/index.html';",
         R"(window.__DESK_PRODUCT="corvena";/* c */const START='desk://app/index.html';)"},
        {";a('__PACKAGED_ORIGIN__','__PACKAGED_ORIGIN__')__PACKAGED_ORIGIN__",
         R"(window.__DESK_PRODUCT="corvena";a('desk://app','desk://app')desk://app)"},
        {";__PACKAGED_ORIGIN_ __PACKAGED_ORIGIN",
         R"(window.__DESK_PRODUCT="corvena";__PACKAGED_ORIGIN_ __PACKAGED_ORIGIN)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initialization_script("corvena", c.companion, "desk://app"), c.script)
            << c.companion;
    }
}

}  // namespace
}  // namespace corvena
