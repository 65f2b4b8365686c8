/*
 * Checks how window states are read from JSON text and written back, how a saved position is
 * fitted to the monitors present, and how a keeper carries states from one run to the next.
 * Reading is lenient: an unusable document yields no states, an unusable value yields its default.
 * A keeper reads its file when it is built, so the tests that look at what was saved build a new
 * one on the same path.
 */
#include "shell/window_state.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "os/error_text.hpp"
#include "os/files.hpp"
#include "shell/window_placement.hpp"
#include "shell/window_state_keeper.hpp"

namespace corvena::shell {
namespace {

namespace fs = std::filesystem;

TEST(WindowStateTest, ReadsWhatItCanAndDefaultsTheRest) {
    const WindowState defaults;
    const WindowState saved{.size = WindowSize{900, 700},
                            .position = WindowPosition{-20, 40},
                            .maximized = true,
                            .visible = false,
                            .decorated = false,
                            .fullscreen = true};
    const std::string full =
        R"({"main":{"width":900,"height":700,"x":-20,"y":40,"maximized":true,"visible":false,)"
        R"("decorated":false,"fullscreen":true}})";
    // No value means the label is missing; defaults means it is there without a usable field.
    // Cutting three characters off the full text ends it in "tru". A size needs both numbers,
    // whole, above zero and in range, so a width of 900 alone, 900.5 or 99999999999 drops the
    // size. One bad pair leaves the other fields alone: with x as 1e3 the position goes and the
    // 900 by 700 stays.
    const struct {
        std::string text;
        std::optional<WindowState> main;
    } cases[] = {
        {full, saved},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {full.substr(0, full.size() - 3), std::nullopt},
        {"[]", std::nullopt},
        {"null", std::nullopt},
        {std::string("\xff\xfe{", 3), std::nullopt},
        {R"({"main":[]})", std::nullopt},
        {R"({"main":"big"})", std::nullopt},
        {R"({"main":{}})", defaults},
        {R"({"main":{"width":900}})", defaults},
        {R"({"main":{"width":"900","height":700}})", defaults},
        {R"({"main":{"width":0,"height":700}})", defaults},
        {R"({"main":{"width":900.5,"height":700}})", defaults},
        {R"({"main":{"width":99999999999,"height":700}})", defaults},
        {R"({"main":{"width":900,"height":700,"x":1e3,"y":2}})",
         WindowState{.size = WindowSize{900, 700}}},
        {R"({"main":{"x":40000,"y":0}})", defaults},
        {R"({"main":{"x":-5,"y":7,"maximized":1,"visible":null}})",
         WindowState{.position = WindowPosition{-5, 7}}},
        {R"({"other":{"width":900,"height":700}})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto states = parse_window_states(c.text);
        const auto found = states.find("main");
        const auto main =
            found == states.end() ? std::nullopt : std::optional<WindowState>(found->second);
        EXPECT_EQ(main, c.main);
    }
}

TEST(WindowStateTest, WritesWhatItReadsBack) {
    // These are the awkward values: a negative position, an empty state, quotes that need escaping
    // and letters outside ASCII.
    const WindowStates states{
        {"main",
         {.size = WindowSize{1280, 820}, .position = WindowPosition{-1920, 0}, .maximized = true}},
        {"first-run", {}},
        {"ünïcode \"label\"", {.decorated = false, .fullscreen = true}},
    };
    EXPECT_EQ(parse_window_states(serialize_window_states(states)), states);
}

TEST(WindowPlacementTest, KeepsWindowsWithinReachOfAMonitor) {
    // The left monitor lies at negative x, from -1920 to 0, so a negative position alone does not
    // mean off screen.
    const Rectangle left{-1920, 0, 1920, 1080}, main{0, 0, 2560, 1440};
    const std::vector<Rectangle> two{main, left}, one{main};
    const WindowSize size{900, 700};
    // With 48 pixels showing at the right edge a window stays; with 47 it is moved wholly inside,
    // to 2560 - 900 = 1660. The last case lies below both monitors: its top at 3000 is 1920 under
    // the left one but 1560 under the main one, and it goes to the main one at 1440 - 700 = 740.
    const struct {
        const char* what;
        WindowPosition saved;
        const std::vector<Rectangle>& monitors;
        WindowPosition placed;
    } cases[] = {
        {"on the main monitor", {100, 80}, two, {100, 80}},
        {"on the left monitor", {-1500, 200}, two, {-1500, 200}},
        {"across both monitors", {-400, 200}, two, {-400, 200}},
        {"mostly off the right edge", {2560 - 48, 100}, one, {2560 - 48, 100}},
        {"too little showing", {2560 - 47, 100}, one, {2560 - 900, 100}},
        {"left monitor removed", {-1500, 200}, one, {0, 200}},
        {"far below", {100, 5000}, one, {100, 1440 - 700}},
        {"above and left", {-5000, -5000}, one, {0, 0}},
        {"above the top", {100, -700}, one, {100, 0}},
        {"nearer the left monitor", {-1500, 1200}, two, {-1500, 1080 - 700}},
        {"nearer the main monitor", {-1000, 3000}, two, {0, 1440 - 700}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(place_on_monitors(c.saved, size, c.monitors), c.placed) << c.what;
    }
    // A window larger than the monitor goes to its top-left corner.
    EXPECT_EQ(place_on_monitors({5000, 5000}, {4000, 3000}, one), (WindowPosition{0, 0}));
    EXPECT_EQ(place_on_monitors({5000, 5000}, size, {}), (WindowPosition{5000, 5000}));
}

class WindowStateKeeperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvena-state-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(WindowStateKeeperTest, RestoresWhatItSavedAndKeepsOtherWindows) {
    const auto file = folder / "nested" / "app" / ".window-state.json";
    {
        WindowStateKeeper keeper(file);
        EXPECT_EQ(keeper.saved("main"), std::nullopt);
        keeper.record("main", {.size = WindowSize{900, 700}, .maximized = true});
        keeper.record("other", {.position = WindowPosition{1, 2}});
        ASSERT_TRUE(keeper.save());
    }
    // Only the owner may read or write the file; the mask leaves bits such as set-user-ID out of
    // the comparison.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    {
        WindowStateKeeper keeper(file);
        EXPECT_EQ(keeper.saved("main"),
                  (WindowState{.size = WindowSize{900, 700}, .maximized = true}));
        // Replaces the whole state, so the size and maximised saved before must be gone
        // afterwards, while "other", which this keeper only read, must survive the save.
        keeper.record("main", {});
        ASSERT_TRUE(keeper.save());
    }
    WindowStateKeeper keeper(file);
    EXPECT_EQ(keeper.saved("main"), WindowState{});
    EXPECT_EQ(keeper.saved("other"), (WindowState{.position = WindowPosition{1, 2}}));
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

// A FIFO or a device in place of the file once kept the window from ever appearing.
TEST_F(WindowStateKeeperTest, StartsWithDefaultsFromAFileItCannotReadAndSaysSo) {
    const auto file = folder / ".window-state.json";
    // Opening a FIFO for reading can block until a writer comes, and /dev/zero never ends, so both
    // must be refused as not regular files.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        ::testing::internal::CaptureStderr();
        // The file is read while the keeper is built, so the message falls within the capture.
        const WindowStateKeeper keeper(file);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(keeper.saved("main"), std::nullopt);
        EXPECT_EQ(said,
                  "Window state not restored, windows start with their defaults: cannot read " +
                      file.string() + ": " + std::string(os::kNotARegularFile) + "\n");
        // Takes away the link and not the device behind it, and frees the path for the next case
        // and for the missing file below.
        fs::remove(file);
    }

    // A missing file is a first start, nothing to say.
    ::testing::internal::CaptureStderr();
    const WindowStateKeeper keeper(file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(WindowStateKeeperTest, NamesTheFileItCannotSave) {
    std::ofstream(folder / "plain-file") << "x";
    // A plain file stands where a folder is needed, so the path fails with ENOTDIR for any user,
    // root included.
    const auto file = folder / "plain-file" / ".window-state.json";
    const WindowStateKeeper keeper(file);
    EXPECT_EQ(keeper.save(),
              std::unexpected("cannot save " + file.string() + ": " + os::error_text(ENOTDIR)));
}

}  // namespace
}  // namespace corvena::shell
