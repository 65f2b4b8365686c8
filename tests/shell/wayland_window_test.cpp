// The app on Wayland, under a headless Weston of the test's own: the window keeps no place (the
// platform tells it none) and its content area never goes below the minimum.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

using WaylandWindowTest = WindowTest;

TEST_F(WaylandWindowTest, KeepsTheContentAtTheMinimumAndSavesNoPlace) {
    if (!fs::exists("/usr/bin/weston")) GTEST_SKIP() << "no weston";
    const fs::path runtime = profile_.root() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string socket = "corvena-test-" + std::to_string(::getpid());
    ChildProcess weston(
        {.arguments = {"/usr/bin/weston", "--backend=headless-backend.so", "--socket=" + socket,
                       "--width=1920", "--height=1080", "--idle-time=0", "--no-config"},
         .environment = {{"XDG_RUNTIME_DIR", runtime.string()}},
         .capture_stderr = true});
    ASSERT_TRUE(wait_for([&] { return fs::exists(runtime / socket); }, "Weston's socket"));
    const std::map<std::string, std::optional<std::string>> wayland = {
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"WAYLAND_DISPLAY", socket},
        {"GDK_BACKEND", "wayland"},
        {"DISPLAY", std::nullopt}};

    const auto size_becomes = [](AppSession& app, int width, int height) {
        Json state;
        const bool reached = app.wait_for([&] {
            state = app.state();
            return state["width"] == width && state["height"] == height;
        });
        return reached ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << state.dump();
    };
    {
        AppSession app(profile_, wayland);
        ASSERT_TRUE(app.wait_for_start_page_screen());
        app.request({{"op", "resize"}, {"width", 100}, {"height", 100}});
        EXPECT_TRUE(size_becomes(app, 380, 560));
        // The page itself has the whole minimum.
        EXPECT_EQ(app.eval("return [innerWidth, innerHeight];"), Json::array({380, 560}));
        app.request({{"op", "resize"}, {"width", 900}, {"height", 700}});
        ASSERT_TRUE(size_becomes(app, 900, 700));
        EXPECT_EQ(app.close(), 0);
    }
    std::ifstream in(profile_.window_state_file());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto saved = Json::parse(text);
    EXPECT_EQ(saved["main"]["width"], 900) << text;
    EXPECT_EQ(saved["main"]["height"], 700) << text;
    EXPECT_FALSE(saved["main"].contains("x")) << text;
    EXPECT_FALSE(saved["main"].contains("y")) << text;
    {
        AppSession app(profile_, wayland);
        EXPECT_TRUE(size_becomes(app, 900, 700));
        EXPECT_EQ(app.close(), 0);
    }
}

}  // namespace
}  // namespace corvena::testing
