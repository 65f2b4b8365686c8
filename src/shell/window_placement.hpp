#pragma once
// Keeps a restored window within reach when the monitors have changed since it was saved.

#include <span>

#include "shell/window_state.hpp"

namespace corvena::shell {

struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rectangle&) const = default;
};

// How much of a window must show on one monitor, in each direction, for it to count as on that
// monitor: enough to grab it by its title bar.
inline constexpr int MIN_VISIBLE_EXTENT = 48;

// The position at which a window of `size` saved at `position` is shown. A window that shows
// enough of itself on some monitor stays where it was; otherwise it is moved onto the nearest
// monitor (the first of equally near ones), as far as it fits there. No monitors: unchanged.
WindowPosition place_on_monitors(WindowPosition position, WindowSize size,
                                 std::span<const Rectangle> monitors);

}  // namespace corvena::shell
