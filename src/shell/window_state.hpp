#pragma once
// What the window-state keeper remembers of a window, and the text of its file.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvena::shell {

struct WindowPosition {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPosition&) const = default;
};

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// Size and position are those of the window when neither maximised nor full screen (logical
// pixels; the size is the client area's, the position the frame's top-left corner).
struct WindowState {
    std::optional<WindowSize> size = std::nullopt;
    std::optional<WindowPosition> position = std::nullopt;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
    bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// Reads the keeper's file. Text that is not a JSON object gives no windows; an entry that is not
// an object is skipped; a member of the wrong type or out of range is left at its default.
WindowStates parse_window_states(std::string_view text);

std::string serialize_window_states(const WindowStates& states);

}  // namespace corvena::shell
