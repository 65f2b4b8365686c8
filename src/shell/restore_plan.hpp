#pragma once
// Where a window opens, decided once from what was saved of it. Everything here is in logical
// pixels: a size is the content area's (the web view's, without frame or title bar), a position
// the frame's top-left corner in the desktop's logical coordinates.

#include <optional>
#include <span>

#include "shell/window_placement.hpp"
#include "shell/window_state.hpp"

namespace corvena::shell {

struct WindowPlacement {
    WindowSize size = {};                                   // at least the minimum
    std::optional<WindowPosition> position = std::nullopt;  // none: the system chooses
    bool maximized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool operator==(const WindowPlacement&) const = default;
};

// The placement of a window whose saved state is `saved` (none for a first start):
//   - the saved size, grown to `min_size` where smaller; `default_size` when none was saved;
//   - the saved position, moved onto the nearest of `monitors` when too little of the window
//     would show on any (place_on_monitors); none when none was saved;
//   - maximised, full screen and decorated as saved.
// A saved hidden state is not applied: a window that never appears could not be closed, and the
// program would never end (the state file keeps it).
[[nodiscard]] WindowPlacement plan_restore(const std::optional<WindowState>& saved,
                                           WindowSize default_size, WindowSize min_size,
                                           std::span<const Rectangle> monitors);

}  // namespace corvena::shell
