// The window-state keeper and the web engine's data across restarts of the real app.
#include <signal.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

using WindowStateWindowTest = WindowTest;

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file,
// so an app started next reads the whole content. Binary mode keeps the bytes exactly as given,
// and an existing file is emptied first.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A file that is missing or cannot be opened gives an empty string, not an error. The session-end
// test relies on this to report that no state was saved.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits until the window reports every member of `expected` (geometry settles asynchronously).
::testing::AssertionResult wait_for_state(AppSession& app, const Json& expected) {
    // Declared outside the lambda so that the last polled state is still there for the failure
    // message.
    Json state;
    const bool reached = app.wait_for([&] {
        state = app.state();
        for (const auto& [key, value] : expected.items()) {
            // A member that the window does not report reads as null, which differs from the
            // expected value, so the wait goes on.
            if (state[key] != value) return false;
        }
        return true;
    });
    if (reached) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not " << expected.dump() << ": " << state.dump();
}

// Three runs share one profile, each in its own block so that a session is gone before the next
// one starts. The first sets size and place, the second checks them and maximises, the third
// checks that maximising was kept.
TEST_F(WindowStateWindowTest, SizePositionMaximisedAndLocalStorageSurviveRestarts) {
    {
        AppSession app(profile_);
        // localStorage belongs to the page's origin, so the script must not run before the app's
        // own page is loaded.
        ASSERT_TRUE(app.wait_until("location.href === 'desk://app/'"));
        app.eval("localStorage.setItem('shell-test', 'kept');");
        app.request({{"op", "move"}, {"x", 130}, {"y", 90}});
        app.request({{"op", "resize"}, {"width", 900}, {"height", 700}});
        // Closing before the geometry has settled could save the old size or place.
        ASSERT_TRUE(wait_for_state(app, {{"x", 130}, {"y", 90}, {"width", 900}, {"height", 700}}));
        ASSERT_EQ(app.close(), 0);
    }
    const auto first = read_file(profile_.window_state_file());
    SCOPED_TRACE("saved after the first run: " + first);
    {
        AppSession app(profile_);
        EXPECT_TRUE(wait_for_state(
            app, {{"x", 130}, {"y", 90}, {"width", 900}, {"height", 700}, {"maximized", false}}));
        ASSERT_TRUE(app.wait_until("location.href === 'desk://app/'"));
        EXPECT_EQ(app.eval("return localStorage.getItem('shell-test');"), "kept");
        // Maximising comes after the restored geometry was checked, so the file saved from here on
        // has to hold both the flag and the 900 by 700 from before.
        app.request({{"op", "maximize"}});
        ASSERT_TRUE(wait_for_state(app, {{"maximized", true}}));
        ASSERT_EQ(app.close(), 0);
    }
    {
        AppSession app(profile_);
        EXPECT_TRUE(wait_for_state(app, {{"maximized", true}}));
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

// The session ends without the window being closed: a termination signal, or the display going
// away as at logout. The state is saved as when the window is closed, and the app ends well.
TEST_F(WindowStateWindowTest, SavesTheStateWhenTheSessionEnds) {
    // Runs one session up to its end and checks what was saved. `end` gives the signal to end the
    // app with, or nullopt when it has brought the end about itself.
    const auto run_until_the_end =
        [&](const std::string& what, int height,
            std::map<std::string, std::optional<std::string>> environment,
            const std::function<std::optional<int>()>& end) {
            SCOPED_TRACE(what);
            // Without this, the file left by the round before could pass for one saved in this
            // round. Removing a file that does not exist is no error.
            fs::remove(profile_.window_state_file());
            AppSession app(profile_, std::move(environment));
            // A failed ASSERT in here returns from the lambda only, so the remaining rounds still
            // run.
            ASSERT_TRUE(app.wait_for_start_page_screen());
            app.request({{"op", "resize"}, {"width", 900}, {"height", height}});
            ASSERT_TRUE(wait_for_state(app, {{"width", 900}, {"height", height}}));
            // `end` is called here, after the resize has settled, so a display that it kills goes
            // away while the window already has the size to be saved.
            EXPECT_EQ(app.end(end()), 0);
            const auto text = read_file(profile_.window_state_file());
            ASSERT_FALSE(text.empty()) << "no state saved";
            const auto saved = Json::parse(text);
            EXPECT_EQ(saved["main"]["width"], 900) << text;
            EXPECT_EQ(saved["main"]["height"], height) << text;
        };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // The signal number makes each height different: SIGTERM is 15 and gives 615, SIGINT is 2
        // and gives 602, SIGHUP is 1 and gives 601.
        run_until_the_end(strsignal(signal), 600 + signal, {}, [signal] { return signal; });
    }
    // A display of its own, which goes.
    ChildProcess display({.arguments = {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                        "1280x1024x24", "-nolisten", "tcp"},
                          .environment = {}});
    // Xvfb picks a free display number and writes it to the descriptor given with -displayfd, here
    // its standard output, once it is ready. A line "99" becomes the DISPLAY ":99" below.
    const auto number = display.read_line(30s);
    ASSERT_TRUE(number) << "Xvfb did not start";
    run_until_the_end("display gone", 640, {{"DISPLAY", ":" + *number}}, [&] {
        display.kill();
        return std::nullopt;
    });
}

TEST_F(WindowStateWindowTest, StartsWithTheDefaultsFromAFileItCannotUse) {
    // Each of these values differs from the defaults checked below, so using even a part of the
    // truncated copy would show.
    const std::string valid =
        R"({"main":{"width":900,"height":700,"x":130,"y":90,"maximized":true}})";
    // The contents are an empty file, JSON cut off in the middle, binary data whose explicit
    // length keeps its zero bytes, and well-formed JSON with members of the wrong types.
    for (const auto& content :
         {std::string(), valid.substr(0, valid.size() / 2),
          std::string("\x89PNG\r\n\x1a\n\0\0", 10),
          std::string(R"({"main":{"width":"wide","height":null,"maximized":"yes"}})")}) {
        // The binary content is not UTF-8, and dump() would throw on it without the replacing
        // error handler.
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
    // The size has to be settled first, because the bounds below are worked out with 900 and 700.
    ASSERT_TRUE(wait_for_state(app, {{"width", 900}, {"height", 700}}));
    const auto screen = app.eval("return [screen.width, screen.height];");
    Json state;
    EXPECT_TRUE(app.wait_for([&] {
        state = app.state();
        const int x = state["x"], y = state["y"];
        // The whole window must fit, not just its corner: on a screen 1280 wide, x may be at most
        // 380. The saved x of 7000 and y of -4000 both fail.
        return x >= 0 && y >= 0 && x + 900 <= screen[0].get<int>() &&
               y + 700 <= screen[1].get<int>();
    })) << "not on the screen "
        << screen.dump() << ": " << state.dump();
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
