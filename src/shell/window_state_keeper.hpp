#pragma once
// The window-state keeper: restores each window's saved size, position and state when it is
// created, and saves them when the application exits.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window_state.hpp"

namespace corvena::shell {

inline constexpr std::string_view WINDOW_STATE_FILE_NAME = ".window-state.json";

class WindowStateKeeper {
  public:
    // Reads the file once; a missing or unreadable file gives no saved windows, and an
    // unreadable one (a pipe, a device, a folder, an oversized file...) a line on standard error.
    explicit WindowStateKeeper(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }
    std::optional<WindowState> saved(std::string_view label) const;

    // Remembers the state that a window had when it was closed.
    void record(std::string_view label, const WindowState& state);

    // Writes every window's state, those of windows not seen in this run included, in one step
    // (os::replace_file); after a save, only when a state was recorded since. Errors: "cannot save
    // <path>: <the system's text>".
    [[nodiscard]] std::expected<void, std::string> save() const;

  private:
    std::filesystem::path file_;
    WindowStates states_;
    mutable bool unsaved_ = true;  // since the last save
};

}  // namespace corvena::shell
