// Staff stay signed in between runs: persistent cookies are kept in the app's data folder, session
// cookies end with the run.
#include <filesystem>

#include "product/app_identity.hpp"
#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

using CookieWindowTest = WindowTest;

// The Cookie header of each request for `path`, oldest first.
Json cookies_sent(FakeSchool& school, const std::string& path) {
    Json cookies = Json::array();
    for (const auto& entry : Json::parse(school.get("/__fake/log"))) {
        if (entry["path"] == path) cookies.push_back(entry["cookie"]);
    }
    return cookies;
}

TEST_F(CookieWindowTest, KeepsPersistentCookiesAcrossARestart) {
    // A folder that an earlier run left readable by others.
    const fs::path data = profile_.root() / "data" / APP_IDENTIFIER;
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

    const std::string sign_in = school().http() + "/__test/set-cookie?c=" +
                                percent_encoded(
                                    "sessionid=staff-1; Max-Age=1209600; Path=/; "
                                    "HttpOnly; SameSite=Lax") +
                                "&c=" + percent_encoded("messages=welcome; Path=/");
    {
        AppSession app(profile_);
        app.open(sign_in);
        app.open(school().http() + "/");
        EXPECT_EQ(cookies_sent(school(), "/"),
                  Json::array({"sessionid=staff-1; messages=welcome"}));
        EXPECT_EQ(app.close(), 0);
    }
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(data / "cookies.sqlite"));

    school().get("/__fake/clear");
    AppSession app(profile_);
    app.open(school().http() + "/");
    EXPECT_EQ(cookies_sent(school(), "/"), Json::array({"sessionid=staff-1"}));
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
