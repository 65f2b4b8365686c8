// Start-up of the application on the shell, with a stand-in backend, and of the real program
// when there is no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/window_state_keeper.hpp"
#include "support/child_process.hpp"

namespace corvena::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the loop by calling `on_start` once; its windows are "closed" at once with a fixed state.
class StandInBackend final : public Backend {
  public:
    explicit StandInBackend(fs::path folder) : folder_(std::move(folder)) {}
    fs::path settings_folder() const override { return folder_; }
    PackagedOrigin packaged_origin() const override { return {"desk", "app"}; }
    void use_window_state_keeper(WindowStateKeeper* keeper) override { keeper_ = keeper; }
    void run(const std::function<void()>& on_start) override {
        on_start();
        for (const auto& label : created_) {
            if (keeper_) keeper_->record(label, {.size = WindowSize{640, 600}});
        }
    }
    std::expected<void, std::string> create_window(const WindowConfig& config) override {
        if (config.label == "broken") return std::unexpected("no web view for you");
        restored_ = keeper_ ? keeper_->saved(config.label) : std::nullopt;
        created_.push_back(config.label);
        return {};
    }

    static inline std::optional<WindowState> restored_;

  private:
    fs::path folder_;
    WindowStateKeeper* keeper_ = nullptr;
    std::vector<std::string> created_;
};

class AppStartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvena-startup-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    BackendFactory stand_in() {
        return [this](const PackagedConfig&, CommandHandler) {
            return std::expected<std::unique_ptr<Backend>, std::string>(
                std::make_unique<StandInBackend>(folder));
        };
    }

    int run_with_window(const std::string& label) {
        AppBuilder builder;
        builder.window_state_keeper().setup(
            [label](App& app) { return app.create_window({.label = label}); });
        auto app = builder.build({}, stand_in());
        EXPECT_TRUE(app);
        return app ? app->run() : -1;
    }

    fs::path folder;
};

TEST_F(AppStartupTest, RestoresAndSavesWindowStateAroundTheLoop) {
    std::ofstream(folder / ".window-state.json") << R"({"main":{"width":900,"height":700}})";
    EXPECT_EQ(run_with_window("main"), EXIT_SUCCESS);
    EXPECT_EQ(StandInBackend::restored_, (WindowState{.size = WindowSize{900, 700}}));
    EXPECT_EQ(WindowStateKeeper(folder / ".window-state.json").saved("main"),
              (WindowState{.size = WindowSize{640, 600}}));
}

TEST_F(AppStartupTest, EndsAtOnceWhenSetupFails) {
    EXPECT_EXIT(run_with_window("broken"), ::testing::ExitedWithCode(EXIT_FAILURE),
                "^Failed to setup app: no web view for you\n$");
    EXPECT_FALSE(fs::exists(folder / ".window-state.json"));
}

TEST_F(AppStartupTest, ReportsABackendThatCannotStart) {
    AppBuilder builder;
    auto app = builder.build({}, [](const PackagedConfig&, CommandHandler) {
        return std::expected<std::unique_ptr<Backend>, std::string>(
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
