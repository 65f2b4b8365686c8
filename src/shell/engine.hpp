#pragma once
// What a web-engine backend provides to the window host (window_host.hpp): engine glue only.
// Exactly one engine is linked in; it defines make_engine (app.hpp), which starts the toolkit and
// the web engine with their per-user folders and the packaged origin, and fails, for example, when
// there is no display. Every decision that does not depend on the engine is the host's: an engine
// carries what happens to the host and does what the host says.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/built_in_operations.hpp"
#include "shell/packaged_origin.hpp"
#include "shell/restore_plan.hpp"
#include "shell/window_placement.hpp"
#include "shell/window_state.hpp"

namespace corvena::shell {

class WindowHost;

// One window as the host asks the engine to make it. Sizes and positions in logical pixels.
struct EngineWindowSpec {
    std::string label;
    std::string title;  // kept whatever title the page sets
    std::string url;    // opened once the scripts are in place
    WindowSize min_size;
    WindowPlacement placement;
    // The bridge's answers that need no round trip (ready_answers_expression), for the engine's
    // bridge script.
    std::string ready_answers;
    // Run at the creation of every document of the web view, frames included, after the bridge
    // script and before the document's own scripts.
    std::string initialization_script;
};

// One top-level window with its web view.
class EngineWindow {
  public:
    virtual ~EngineWindow() = default;

    // The address of the web view's top-level document as the engine reports it now; none before
    // the first document.
    [[nodiscard]] virtual std::optional<std::string> top_address() const = 0;

    // Shows `html` as the top-level document at `address`, in place of a load of `address` that
    // failed: the document's address is `address`, reloading it loads `address` again from its
    // server, and history keeps its place.
    virtual void show_document(const std::string& html, const std::string& address) = 0;

    // The window's geometry in physical pixels, for the built-in queries; none while unknown.
    [[nodiscard]] virtual std::optional<WindowMetrics> metrics() const = 0;

    // Brings the window to the front, shown and restored from the task bar, with the keyboard's
    // focus where the platform allows.
    virtual void present() = 0;

    // What the keeper saves of the window now (window_state.hpp, logical pixels). A platform that
    // gives windows no position gives none.
    [[nodiscard]] virtual WindowState state() const = 0;
};

class Engine {
  public:
    virtual ~Engine() = default;

    // The per-user folder of the application's own settings (the keeper's file).
    [[nodiscard]] virtual std::filesystem::path settings_folder() const = 0;
    // The origin at which this engine serves the packaged pages.
    [[nodiscard]] virtual PackagedOrigin packaged_origin() const = 0;
    // The monitors' areas in logical pixels, the primary one first; empty when the platform does
    // not tell.
    [[nodiscard]] virtual std::vector<Rectangle> monitors() const = 0;

    using ViewDone = std::function<void(std::expected<void, std::string>)>;
    // Creates and shows the window of `spec`, placed as it says. Its web view is made without
    // waiting: `done` runs once, from the event loop (possibly before this call returns), when
    // `spec.url` has been asked for or the view could not be made. The window passes what happens
    // to it to `host`: bridge calls, failed loads, closing.
    [[nodiscard]] virtual std::expected<std::unique_ptr<EngineWindow>, std::string> create_window(
        const EngineWindowSpec& spec, WindowHost& host, ViewDone done) = 0;

    // Runs the event loop. `on_start` runs once when the loop has started; the call returns after
    // quit().
    virtual void run(const std::function<void()>& on_start) = 0;
    virtual void quit() = 0;
};

}  // namespace corvena::shell
