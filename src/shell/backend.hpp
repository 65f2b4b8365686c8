#pragma once
// What a web-engine backend provides to the shell. Exactly one backend is linked in; it defines
// make_backend (app.hpp), which starts the toolkit and the web engine with their per-user folders,
// the packaged origin and the command bridge, and fails, for example, when there is no display.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/app.hpp"

namespace corvena::shell {

class WindowStateKeeper;

class Backend : public App {
  public:
    // The per-user folder of the application's own settings (the keeper's file).
    virtual std::filesystem::path settings_folder() const = 0;

    // Windows created from now on are restored from, and recorded into, `keeper`.
    virtual void use_window_state_keeper(WindowStateKeeper* keeper) = 0;

    // Runs the event loop. `on_start` runs once when the loop has started; the call returns when
    // the last window has closed.
    virtual void run(const std::function<void()>& on_start) = 0;
};

}  // namespace corvena::shell
