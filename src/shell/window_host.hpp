#pragma once
// The window host: everything about the app's windows that does not depend on the web engine,
// decided once for every engine. It owns the windows by label, the built-in operations, the
// command bridge (admission, the call queue, the ready answers), where a window opens (restore
// planning), which failed loads get the load-error page, and the order of closing. The engine
// (engine.hpp) makes windows and web views and passes their events here.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_call.hpp"
#include "shell/app.hpp"
#include "shell/bridge.hpp"
#include "shell/engine.hpp"
#include "shell/load_error_page.hpp"

namespace corvena::shell {

class WindowStateKeeper;

// Where a bridge call came from, as the engine reports it; never taken from the page's payload.
struct CallSource {
    std::string window_label;
    std::optional<std::string> origin = {};  // the calling document's; none if not given
    // False once the calling document has gone (a frame removed, say); none: it goes with its
    // window's top-level document.
    std::function<bool()> still_there = {};
};

// Reads a call's body once the call is admitted: the call with its body (and the headers the
// engine carried), or no value when the body is larger than `limit` bytes.
using ReadCallBody = std::function<std::optional<CommandCall>(std::size_t limit)>;

class WindowHost final : public App {
  public:
    // `keeper` may be null.
    WindowHost(const PackagedConfig& config, Engine& engine, CommandHandler handler,
               WindowStateKeeper* keeper);
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;
    ~WindowHost() override;

    // App: the setup step's view.
    PackagedOrigin packaged_origin() const override { return packaged_; }
    // Opens a window restored from the keeper. Fails at once when the window cannot be made; a web
    // view that cannot be made later ends the program as a failing setup step does.
    [[nodiscard]] std::expected<void, std::string> create_window(
        const WindowConfig& config) override;

    // The engine window labelled `label`, while it is open.
    [[nodiscard]] EngineWindow* window(std::string_view label) const;

    // A bridge call of `command` arrived. Refused as bridge_refusal says before its body is read,
    // refused when the body is larger than MAX_BRIDGE_BODY, else served in turn; `answer` receives
    // its one answer.
    void bridge_call(const CallSource& source, std::string command, const ReadCallBody& read_body,
                     CommandReply::Sink answer);

    // A top-level load of `address` in the window failed. Shows the load-error page in its place
    // (EngineWindow::show_document) when the address gets one (shows_load_error_page); true when
    // it did, false to leave the failure to the engine.
    bool load_failed(std::string_view label, std::string_view address, LoadFailure failure);

    // The window is closing: its state is recorded now, once, while the window can still tell it.
    void window_closing(std::string_view label);
    // The window has gone (recorded first if window_closing was not called). The engine window
    // is kept until the host goes, since the engine may still be inside its handler; when the
    // last window has gone, the event loop ends.
    void window_closed(std::string_view label);

    // Saves the recorded window states (the keeper's file); a failure is said on standard error.
    void save_states();

    // The app was started again in this session: the main window comes to the front.
    void started_again();

    // The user's session is ending (logout, a termination signal, the display gone): every open
    // window's state is recorded and saved at once, since the process may not outlive the call,
    // and the event loop ends. No window is asked to close, and no page is asked first.
    void end_session();

  private:
    struct Window {
        std::string label;
        std::unique_ptr<EngineWindow> engine_window;
        bool recorded = false;
    };
    Window* find(std::string_view label) const;
    BridgeCaller caller_of(const CallSource& source) const;

    const PackagedConfig config_;
    Engine& engine_;
    WindowStateKeeper* keeper_;
    PackagedOrigin packaged_;
    std::string ready_answers_;
    BridgeQueue queue_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::vector<std::unique_ptr<Window>> closed_;
};

}  // namespace corvena::shell
