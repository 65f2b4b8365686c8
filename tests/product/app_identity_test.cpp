#include "product/app_identity.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/commands.hpp"
#include "product/product.hpp"
#include "shell/built_in_operations.hpp"

namespace {

using namespace corvena;

// The values that the packages (.deb, AppStream metainfo, MSIs) take from the CMake project.
constexpr std::string_view kProjectVersion = CORVENA_PROJECT_VERSION;
constexpr std::string_view kProjectIdentifier = CORVENA_APP_IDENTIFIER;

TEST(AppIdentityTest, IsTheCMakeProjects) {
    const std::string product_key =
        nlohmann::json::parse(commands::product().value()).at("key").get<std::string>();
    struct Case {
        std::string_view what;
        std::string built;
        std::string project;
    };
    const Case cases[] = {
        {"APP_VERSION", std::string(APP_VERSION), std::string(kProjectVersion)},
        {"APP_IDENTIFIER", std::string(APP_IDENTIFIER), std::string(kProjectIdentifier)},
        // The product record's variant is the one the identifier was made for.
        {"the product command's key", "com.dravik." + product_key + ".desk",
         std::string(kProjectIdentifier)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.project) << c.what;
}

TEST(AppIdentityTest, VersionAnswerIsTheProjectVersion) {
    // As the app's backends answer the packaged pages' "plugin:app|version".
    const shell::BuiltInOperations built_in(PRODUCT.name, APP_VERSION, {});
    const auto answer = built_in.run("plugin:app|version", "main");
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value()) << answer->error();
    EXPECT_EQ(**answer, "\"" + std::string(kProjectVersion) + "\"");
}

}  // namespace
