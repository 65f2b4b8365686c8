#pragma once
// A web view as the shell's windows carry it: its settings and its document-start scripts.

#include <webkit2/webkit2.h>

#include <string_view>

namespace corvena::shell::webkitgtk {

// A floating web view in `context` with the bridge script and then `initialization_script` run at
// the start of every document, frames included. Developer tools off, the default context menu,
// no swipe navigation or pinch zoom, media autoplay without a gesture, no new windows, no drops.
WebKitWebView* create_web_view(WebKitWebContext* context, std::string_view bridge_script,
                               std::string_view initialization_script);

}  // namespace corvena::shell::webkitgtk
