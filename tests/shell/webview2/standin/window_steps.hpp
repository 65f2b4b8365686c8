#pragma once

#include "log.hpp"

#include <windows.h>

// What the scenario does to and learns about the app's window (the controller's parent).
namespace corvena::standin {

// {"event":"window","title":..,"client":[w,h],"frame":[l,t,r,b] (the outer rectangle on the
// screen),"dpi":..,"minTrack":[x,y],"zoomed":..,"visible":..,"menu":..,"style":..}
[[nodiscard]] Json describe_window(HWND window);
// Outer size.
void resize_window(HWND window, int width, int height);
void move_window(HWND window, int x, int y);

}  // namespace corvena::standin
