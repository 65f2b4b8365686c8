#pragma once
// The monitors as Windows reports them, and the window host's logical pixels on them. Each monitor
// has a scale of its own (per-monitor DPI awareness): a logical point on a monitor is its physical
// point divided by that monitor's scale, and a monitor's logical area is its physical one so
// divided, at its own top-left corner.

#include <vector>

#include "shell/webview2/win32.hpp"
#include "shell/window_placement.hpp"

namespace corvena::shell::webview2 {

struct MonitorArea {
    Rectangle physical;
    Rectangle logical;
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
};

// Every monitor, the primary one first.
[[nodiscard]] std::vector<MonitorArea> monitor_areas();

[[nodiscard]] int to_physical(int logical, UINT dpi);
[[nodiscard]] int to_logical(int physical, UINT dpi);

// The physical point of a logical one: on the monitor whose logical area holds it, else on the
// primary monitor's scale.
[[nodiscard]] POINT physical_point(WindowPosition logical);
// The logical point of the physical point `physical`, at `dpi`.
[[nodiscard]] WindowPosition logical_point(POINT physical, UINT dpi);

}  // namespace corvena::shell::webview2
