/*
 * Lists the monitors with their physical and logical areas and converts points between the two.
 * Windows hands each monitor to a callback, which appends to the caller's vector and keeps the
 * primary one in front. The search for a logical point's monitor relies on that order for its
 * fallback scale.
 */
#include "shell/webview2/monitors.hpp"

#include <shellscalingapi.h>

namespace corvena::shell::webview2 {
namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM areas) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // TRUE asks for the next monitor, so one that cannot be read is left out without ending the
    // list.
    if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
    UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
        dpi_x = USER_DEFAULT_SCREEN_DPI;
    }
    const RECT& r = info.rcMonitor;
    MonitorArea area{
        .physical = {r.left, r.top, r.right - r.left, r.bottom - r.top},
        .logical = {to_logical(r.left, dpi_x), to_logical(r.top, dpi_x),
                    to_logical(r.right - r.left, dpi_x), to_logical(r.bottom - r.top, dpi_x)},
        .dpi = dpi_x,
    };
    auto& list = *reinterpret_cast<std::vector<MonitorArea>*>(areas);
    if (info.dwFlags & MONITORINFOF_PRIMARY) {
        list.insert(list.begin(), area);
    } else {
        list.push_back(area);
    }
    return TRUE;
}

}  // namespace

std::vector<MonitorArea> monitor_areas() {
    std::vector<MonitorArea> areas;
    ::EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

// MulDiv works in 64 bits inside and rounds to the nearest: 101 at 144 DPI is 151.5 and gives 152.
int to_physical(int logical, UINT dpi) {
    return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

int to_logical(int physical, UINT dpi) {
    return ::MulDiv(physical, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi));
}

POINT physical_point(WindowPosition logical) {
    const auto areas = monitor_areas();
    // Logical areas can have gaps between them. A 3840-wide primary at 192 DPI covers logical 0 to
    // 1919, while a 96 DPI neighbour starts at 3840, so x = 2500 lies on neither and takes the
    // primary's scale.
    UINT dpi = areas.empty() ? USER_DEFAULT_SCREEN_DPI : areas.front().dpi;
    for (const auto& area : areas) {
        const auto& a = area.logical;
        if (logical.x >= a.x && logical.x < a.x + a.width && logical.y >= a.y &&
            logical.y < a.y + a.height) {
            dpi = area.dpi;
            break;
        }
    }
    return {to_physical(logical.x, dpi), to_physical(logical.y, dpi)};
}

WindowPosition logical_point(POINT physical, UINT dpi) {
    return {to_logical(physical.x, dpi), to_logical(physical.y, dpi)};
}

}  // namespace corvena::shell::webview2
