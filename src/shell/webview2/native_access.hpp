#pragma once
// The running shell's engine objects, for platform services that need them (for example parenting
// a system dialog). Main thread only; null before the shell has started them and after they are
// gone. Certificates are trusted in the user's Root store, which the engine reads itself: there
// is no engine-side trust here.

#include "shell/webview2/win32.hpp"

namespace corvena::shell::webview2 {

HWND main_window();
ICoreWebView2* main_web_view();

}  // namespace corvena::shell::webview2
