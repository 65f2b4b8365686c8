#include "shell/restore_plan.hpp"

#include <algorithm>

namespace corvena::shell {

WindowPlacement plan_restore(const std::optional<WindowState>& saved, WindowSize default_size,
                             WindowSize min_size, std::span<const Rectangle> monitors) {
    WindowPlacement placement{.size = {std::max(default_size.width, min_size.width),
                                       std::max(default_size.height, min_size.height)}};
    if (!saved) return placement;
    if (saved->size) {
        placement.size = {std::max(saved->size->width, min_size.width),
                          std::max(saved->size->height, min_size.height)};
    }
    if (saved->position) {
        placement.position = place_on_monitors(*saved->position, placement.size, monitors);
    }
    placement.maximized = saved->maximized;
    placement.fullscreen = saved->fullscreen;
    placement.decorated = saved->decorated;
    return placement;
}

}  // namespace corvena::shell
