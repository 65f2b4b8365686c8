/*
 * Decides whether a saved window position can still be reached and, if not, moves it onto the
 * nearest monitor. Each axis is worked out separately as a half-open interval, in 64 bits so that
 * sums of int coordinates and lengths do not overflow.
 */
#include "shell/window_placement.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace corvena::shell {
namespace {

// Length of the overlap of [a, a + a_length) and [b, b + b_length).
std::int64_t overlap(std::int64_t a, std::int64_t a_length, std::int64_t b, std::int64_t b_length) {
    return std::max<std::int64_t>(0, std::min(a + a_length, b + b_length) - std::max(a, b));
}

// Distance from [a, a + a_length) to [b, b + b_length); zero when they overlap.
std::int64_t gap(std::int64_t a, std::int64_t a_length, std::int64_t b, std::int64_t b_length) {
    if (a + a_length <= b) return b - (a + a_length);
    if (b + b_length <= a) return a - (b + b_length);
    return 0;
}

// A window smaller than the minimum has to show whole: one 30 wide needs 30, not 48. At x = 1880
// on a monitor spanning 0 to 1920, a window 800 wide shows 40 and does not count.
bool shows_on(const Rectangle& window, const Rectangle& monitor) {
    const auto needed_x = std::min<std::int64_t>(MIN_VISIBLE_EXTENT, window.width);
    const auto needed_y = std::min<std::int64_t>(MIN_VISIBLE_EXTENT, window.height);
    return overlap(window.x, window.width, monitor.x, monitor.width) >= needed_x &&
           overlap(window.y, window.height, monitor.y, monitor.height) >= needed_y;
}

// A window 800 wide at 2500 on a monitor spanning 0 to 1920 gets last = 1120 and lands there. One
// longer than the area gets last = area_start, so its start stays visible and its end hangs over.
int clamp_into(int start, int length, int area_start, int area_length) {
    const std::int64_t last =
        static_cast<std::int64_t>(area_start) + area_length - std::min(length, area_length);
    return static_cast<int>(std::clamp<std::int64_t>(start, area_start, last));
}

}  // namespace

WindowPosition place_on_monitors(WindowPosition position, WindowSize size,
                                 std::span<const Rectangle> monitors) {
    // At least 1 in each direction: with a zero size shows_on would need an overlap of 0 and
    // accept every monitor.
    const Rectangle window{position.x, position.y, std::max(size.width, 1),
                           std::max(size.height, 1)};
    if (monitors.empty()) return position;
    if (std::ranges::any_of(monitors, [&](const Rectangle& m) { return shows_on(window, m); })) {
        return position;
    }
    const Rectangle* nearest = nullptr;
    auto best = std::numeric_limits<std::int64_t>::max();
    for (const auto& monitor : monitors) {
        const auto dx = gap(window.x, window.width, monitor.x, monitor.width);
        const auto dy = gap(window.y, window.height, monitor.y, monitor.height);
        const auto distance = dx * dx + dy * dy;
        // Strictly less, so the first of equally near monitors is kept. Squared distances order
        // the same as real ones.
        if (distance < best) {
            best = distance;
            nearest = &monitor;
        }
    }
    return {clamp_into(window.x, window.width, nearest->x, nearest->width),
            clamp_into(window.y, window.height, nearest->y, nearest->height)};
}

}  // namespace corvena::shell
