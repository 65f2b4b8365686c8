// The window-state keeper and the web engine's data across restarts of the real app.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

using WindowStateWindowTest = WindowTest;

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits until the window reports `key` as `value` (geometry settles asynchronously).
::testing::AssertionResult wait_for_state(AppSession& app, const std::string& key,
                                          const Json& value) {
    Json state;
    for (int i = 0; i < 100; ++i) {
        state = app.state();
        if (state[key] == value) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(100ms);
    }
    return ::testing::AssertionFailure() << key << " is not " << value << ": " << state.dump();
}

TEST_F(WindowStateWindowTest, SizePositionMaximisedAndLocalStorageSurviveRestarts) {
    {
        AppSession app(profile_);
        ASSERT_TRUE(app.wait_until("location.href === 'desk://app/'"));
        app.eval("localStorage.setItem('shell-test', 'kept');");
        app.request({{"op", "move"}, {"x", 130}, {"y", 90}});
        app.request({{"op", "resize"}, {"width", 900}, {"height", 700}});
        ASSERT_TRUE(wait_for_state(app, "x", 130));
        ASSERT_TRUE(wait_for_state(app, "width", 900));
        ASSERT_TRUE(wait_for_state(app, "height", 700));
        ASSERT_EQ(app.close(), 0);
    }
    const auto first = read_file(profile_.window_state_file());
    SCOPED_TRACE("saved after the first run: " + first);
    {
        AppSession app(profile_);
        EXPECT_TRUE(wait_for_state(app, "x", 130));
        const auto state = app.state();
        EXPECT_EQ(state["y"], 90) << state.dump();
        EXPECT_EQ(state["width"], 900) << state.dump();
        EXPECT_EQ(state["height"], 700) << state.dump();
        EXPECT_EQ(state["maximized"], false) << state.dump();
        ASSERT_TRUE(app.wait_until("location.href === 'desk://app/'"));
        EXPECT_EQ(app.eval("return localStorage.getItem('shell-test');"), "kept");
        app.request({{"op", "maximize"}});
        ASSERT_TRUE(wait_for_state(app, "maximized", true));
        ASSERT_EQ(app.close(), 0);
    }
    {
        AppSession app(profile_);
        EXPECT_TRUE(wait_for_state(app, "maximized", true));
        ASSERT_EQ(app.close(), 0);
    }
    // The size and place from before maximising are kept for when it is restored.
    const auto text = read_file(profile_.window_state_file());
    SCOPED_TRACE("saved after the last run: " + text);
    const auto saved = Json::parse(text);
    EXPECT_EQ(saved["main"]["width"], 900);
    EXPECT_EQ(saved["main"]["height"], 700);
    EXPECT_EQ(saved["main"]["x"], 130);
    EXPECT_EQ(saved["main"]["y"], 90);
    EXPECT_EQ(saved["main"]["maximized"], true);
}

TEST_F(WindowStateWindowTest, StartsWithTheDefaultsFromAFileItCannotUse) {
    const std::string valid =
        R"({"main":{"width":900,"height":700,"x":130,"y":90,"maximized":true}})";
    for (const auto& content :
         {std::string(), valid.substr(0, valid.size() / 2),
          std::string("\x89PNG\r\n\x1a\n\0\0", 10),
          std::string(R"({"main":{"width":"wide","height":null,"maximized":"yes"}})")}) {
        SCOPED_TRACE(Json(content).dump(-1, ' ', false, Json::error_handler_t::replace));
        write_file(profile_.window_state_file(), content);
        AppSession app(profile_);
        const auto state = app.state();
        EXPECT_EQ(state["width"], 1280);
        EXPECT_EQ(state["height"], 820);
        EXPECT_EQ(state["maximized"], false);
        EXPECT_EQ(app.close(), 0);
    }
}

TEST_F(WindowStateWindowTest, MovesAWindowSavedOffEveryMonitorBackOntoOne) {
    write_file(profile_.window_state_file(),
               R"({"main":{"width":900,"height":700,"x":7000,"y":-4000}})");
    AppSession app(profile_);
    ASSERT_TRUE(wait_for_state(app, "width", 900));
    const auto state = app.state();
    const auto screen = app.eval("return [screen.width, screen.height];");
    EXPECT_GE(state["x"].get<int>(), 0);
    EXPECT_GE(state["y"].get<int>(), 0);
    EXPECT_LE(state["x"].get<int>() + 900, screen[0].get<int>());
    EXPECT_LE(state["y"].get<int>() + 700, screen[1].get<int>());
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
