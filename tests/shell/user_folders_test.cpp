#include "shell/webkitgtk/user_folders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace corvena::shell::webkitgtk {
namespace {

TEST(UserFoldersTest, FollowsTheBaseDirectoryRules) {
    using Environment = std::map<std::string, std::string>;
    const struct {
        const char* what;
        Environment environment;
        UserFolders folders;
    } cases[] = {
        {"defaults",
         {{"HOME", "/home/ana"}},
         {"/home/ana/.local/share/id", "/home/ana/.cache/id", "/home/ana/.config/id"}},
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
         {"/home/ana/.local/share/id", "/home/ana/.cache/id", "/home/ana/.config/id"}},
    };
    for (const auto& c : cases) {
        const auto folders = user_folders("id", [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(folders.data, c.folders.data) << c.what;
        EXPECT_EQ(folders.cache, c.folders.cache) << c.what;
        EXPECT_EQ(folders.config, c.folders.config) << c.what;
    }
}

}  // namespace
}  // namespace corvena::shell::webkitgtk
