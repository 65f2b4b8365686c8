// Start-up of the application on the shell, with a stand-in backend, and of the real program
// when there is no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_engine.hpp"
#include "shell/app.hpp"
#include "shell/window_state_keeper.hpp"
#include "support/child_process.hpp"

namespace corvena::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AppStartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvena-startup-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    EngineFactory stand_in() {
        return [this](const PackagedConfig&) {
            auto made = std::make_unique<corvena::testing::FakeEngine>(folder);
            engine = made.get();
            return std::expected<std::unique_ptr<Engine>, std::string>(std::move(made));
        };
    }

    int run_with_window(const std::string& label) {
        AppBuilder builder;
        builder.window_state_keeper().setup([label](App& app) {
            return app.create_window(
                {.label = label, .inner_size = {1280, 820}, .min_inner_size = {380, 560}});
        });
        auto app = builder.build({}, stand_in());
        EXPECT_TRUE(app);
        return app ? app->run() : -1;
    }

    fs::path folder;
    corvena::testing::FakeEngine* engine = nullptr;  // while the app lives
};

TEST_F(AppStartupTest, RestoresAndSavesWindowStateAroundTheLoop) {
    std::ofstream(folder / ".window-state.json") << R"({"main":{"width":900,"height":300}})";
    std::vector<EngineWindowSpec> specs;
    AppBuilder builder;
    builder.window_state_keeper().setup([](App& app) {
        return app.create_window(
            {.label = "main", .inner_size = {1280, 820}, .min_inner_size = {380, 560}});
    });
    auto app = builder.build({}, stand_in());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->run(), EXIT_SUCCESS);
    ASSERT_EQ(engine->specs.size(), 1u);
    // The saved size, no lower than the minimum.
    EXPECT_EQ(engine->specs[0].placement, (WindowPlacement{.size = {900, 560}}));
    EXPECT_EQ(engine->quits, 1);
    EXPECT_EQ(WindowStateKeeper(folder / ".window-state.json").saved("main"),
              (WindowState{.size = WindowSize{640, 600}}));
}

TEST_F(AppStartupTest, EndsAtOnceWhenSetupFails) {
    // The window at once, or its web view later.
    for (const auto& [label, error] :
         {std::pair{"broken", "no window for you"}, std::pair{"no-view", "no web view for you"}}) {
        EXPECT_EXIT(run_with_window(label), ::testing::ExitedWithCode(EXIT_FAILURE),
                    std::string("^Failed to setup app: ") + error + "\n$");
        EXPECT_FALSE(fs::exists(folder / ".window-state.json"));
    }
}

TEST_F(AppStartupTest, ReportsAnEngineThatCannotStart) {
    AppBuilder builder;
    auto app = builder.build({}, [](const PackagedConfig&) {
        return std::expected<std::unique_ptr<Engine>, std::string>(
            std::unexpected("cannot open display"));
    });
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error(), "cannot open display");
}

// The real program without any display: the message on stderr, a failure status, no window.
TEST_F(AppStartupTest, ProgramFailsWithoutADisplay) {
    testing::ChildProcess program({
        .arguments = {CORVENA_BINARY_DIR "/src/main/corvena"},
        .environment = {{"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"HOME", folder.string()},
                        {"XDG_CONFIG_HOME", std::nullopt},
                        {"XDG_DATA_HOME", std::nullopt},
                        {"XDG_CACHE_HOME", std::nullopt}},
        .capture_stderr = true,
    });
    const auto error = program.read_all_stderr(30s);
    const auto status = program.wait(30s);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(error.starts_with("error while running the app: ")) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    // Nothing was written for a start that never happened.
    EXPECT_FALSE(fs::exists(folder / ".config"));
    EXPECT_FALSE(fs::exists(folder / ".local"));
}

}  // namespace
}  // namespace corvena::shell
