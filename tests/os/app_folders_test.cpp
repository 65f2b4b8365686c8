#include "os/app_folders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace corvena::os {
namespace {

TEST(AppFoldersTest, FollowsTheBaseDirectoryRules) {
    using Environment = std::map<std::string, std::string>;
    const AppFolders ana{"/home/ana/.local/share/id", "/home/ana/.cache/id",
                         "/home/ana/.config/id"};
    const AppFolders account{"/account/.local/share/id", "/account/.cache/id",
                             "/account/.config/id"};
    const struct {
        const char* what;
        Environment environment;
        AppFolders folders;
    } cases[] = {
        {"defaults", {{"HOME", "/home/ana"}}, ana},
        {"variables set",
         {{"HOME", "/home/ana"},
          {"XDG_DATA_HOME", "/data"},
          {"XDG_CACHE_HOME", "/var/cache/ana"},
          {"XDG_CONFIG_HOME", "/etc/ana"}},
         {"/data/id", "/var/cache/ana/id", "/etc/ana/id"}},
        {"empty and relative values are ignored",
         {{"HOME", "/home/ana"},
          {"XDG_DATA_HOME", ""},
          {"XDG_CACHE_HOME", "cache"},
          {"XDG_CONFIG_HOME", "./config"}},
         ana},
        {"no HOME: the account's home", {}, account},
        {"empty HOME", {{"HOME", ""}}, account},
        {"relative HOME", {{"HOME", "home/ana"}}, account},
        {"no HOME needed",
         {{"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"}, {"XDG_CONFIG_HOME", "/c"}},
         {"/d/id", "/k/id", "/c/id"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folders = xdg_app_folders(
            "id",
            [&](const char* name) -> const char* {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? nullptr : found->second.c_str();
            },
            [] { return std::filesystem::path("/account"); });
        ASSERT_TRUE(folders.has_value()) << folders.error();
        EXPECT_EQ(folders->data, c.folders.data);
        EXPECT_EQ(folders->cache, c.folders.cache);
        EXPECT_EQ(folders->config, c.folders.config);
    }
}

TEST(AppFoldersTest, AnAccountWithoutAHomeGivesTheLookupsError) {
    const auto folders = xdg_app_folders(
        "id", [](const char*) -> const char* { return nullptr; },
        []() -> std::expected<std::filesystem::path, std::string> {
            return std::unexpected("No such file or directory (os error 2)");
        });
    EXPECT_EQ(folders, std::unexpected("No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace corvena::os
