/*
 * Turns a window's current state, read with Win32 queries, into one JSON object, and changes the
 * window's outer size or position on request. Nothing is kept between calls, so an answer shows
 * only what earlier steps have already done.
 */
#include "window_steps.hpp"

#include "text.hpp"

#include <string>

namespace corvena::standin {

Json describe_window(HWND window) {
    // The length leaves out the terminator, hence one more character; the second call returns what
    // was really copied, which cuts it off again: 7 for "Corvena", a buffer of 8, then 7.
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(
        GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));

    RECT client{};
    GetClientRect(window, &client);
    RECT frame{};
    GetWindowRect(window, &frame);

    // As the system fills it in before asking the window.
    MINMAXINFO limits{};
    limits.ptMaxSize = {GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
    limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    limits.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // Waits for the window's answer, so its own minimum is in place before the limits are read.
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    return {{"event", "window"},
            {"title", to_utf8(title)},
            {"client", {client.right - client.left, client.bottom - client.top}},
            {"frame", {frame.left, frame.top, frame.right, frame.bottom}},
            {"dpi", GetDpiForWindow(window)},
            {"minTrack", {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y}},
            {"zoomed", IsZoomed(window) != FALSE},
            {"visible", IsWindowVisible(window) != FALSE},
            {"menu", GetMenu(window) != nullptr},
            {"style", style}};
}

void resize_window(HWND window, int width, int height) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void move_window(HWND window, int x, int y) {
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace corvena::standin
