#pragma once
// The desktop application shell: one event loop, windows with a web view each, the packaged
// origin, initialization scripts, the command bridge and the window-state keeper. The windows are
// the window host's (window_host.hpp); the web engine behind them is the engine's (engine.hpp),
// and nothing here names one.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/bridge.hpp"
#include "shell/engine.hpp"
#include "shell/packaged_files.hpp"
#include "shell/packaged_origin.hpp"
#include "shell/ready_answers.hpp"

namespace corvena::shell {

class WindowHost;
class WindowStateKeeper;

// Built in at build time: identity, packaged pages, the application icon.
struct PackagedConfig {
    std::string_view product_name = {};
    // "#rgb" or "#rrggbb": the product's colour, for the pages the shell makes itself.
    std::string_view brand_color = {};
    std::string_view version = {};
    std::string_view identifier = {};  // names the per-user folders
    std::span<const PackagedFile> pages = {};
    std::span<const std::span<const std::byte>> icons = {};  // PNG images of the icon, any sizes
    // Answered by the packaged top-level document's bridge script itself.
    std::span<const ReadyAnswer> ready_answers = {};
};

// The one window that the program creates; the built-in operations are granted to it alone.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

struct LogicalSize {
    int width = 0;
    int height = 0;
};

struct WindowConfig {
    std::string label = {};
    std::string url = {};
    std::string title = {};  // kept whatever title the page sets
    LogicalSize inner_size = {};
    LogicalSize min_inner_size = {};
    // Run at the creation of every document of the web view, frames included, before the
    // document's own scripts.
    std::string initialization_script = {};
};

// The running application, as the setup step sees it.
class App {
  public:
    virtual ~App() = default;
    // The origin at which this backend serves the packaged pages.
    virtual PackagedOrigin packaged_origin() const = 0;
    [[nodiscard]] virtual std::expected<void, std::string> create_window(
        const WindowConfig& config) = 0;
};

// Runs once when the event loop starts; an error stops the program.
using SetupStep = std::function<std::expected<void, std::string>(App&)>;

// Starts a web engine (engine.hpp).
using EngineFactory =
    std::function<std::expected<std::unique_ptr<Engine>, std::string>(const PackagedConfig&)>;

// The engine factory's error when the app already runs in this user's session: the running app
// was asked to bring its window to the front, and this start ends successfully.
inline constexpr std::string_view ALREADY_RUNNING = "the app is already running";

// The factory of the engine linked into the program.
[[nodiscard]] std::expected<std::unique_ptr<Engine>, std::string> make_engine(
    const PackagedConfig& config);

// Ends the program as a failing setup step does: "Failed to setup app: <error>" on standard error
// and a failure status, at once.
[[noreturn]] void end_failed_setup(std::string_view error);

class BuiltApp {
  public:
    BuiltApp(std::unique_ptr<Engine> engine, std::unique_ptr<WindowStateKeeper> keeper,
             std::unique_ptr<WindowHost> host, SetupStep setup);
    BuiltApp(BuiltApp&&) noexcept;
    BuiltApp& operator=(BuiltApp&&) noexcept;
    ~BuiltApp();

    // Runs the event loop until the last window has closed, then lets the keeper save; gives
    // the exit status. A failing setup step ends the process with "Failed to setup app: ...".
    int run();

  private:
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<WindowStateKeeper> keeper_;
    std::unique_ptr<WindowHost> host_;
    SetupStep setup_;
};

class AppBuilder {
  public:
    // The keeper with its default settings: every kind of state, ".window-state.json", no window
    // exempt.
    AppBuilder& window_state_keeper();
    AppBuilder& command_handler(CommandHandler handler);
    AppBuilder& setup(SetupStep step);

    // Starts the toolkit and the web engine; the keeper reads its file here.
    [[nodiscard]] std::expected<BuiltApp, std::string> build(
        const PackagedConfig& config, const EngineFactory& engine = make_engine);

  private:
    bool keeper_ = false;
    CommandHandler handler_;
    SetupStep setup_;
};

}  // namespace corvena::shell
