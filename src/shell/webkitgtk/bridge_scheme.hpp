#pragma once
// Carrying page calls to the window host: each call is a request of the web context's custom
// scheme (bridge_script.hpp), answered with the host's answer.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace corvena::shell {
class WindowHost;
}

namespace corvena::shell::webkitgtk {

struct BridgeRoute {
    // The host of the windows whose views may call; none before the first window.
    std::function<WindowHost*()> host;
};

// Marks `view` as the web view of the window labelled `label`: its calls come from that window.
void set_window_label(WebKitWebView* view, std::string_view label);

// `route` must outlive the context.
void register_bridge_scheme(WebKitWebContext* context, const BridgeRoute* route);

}  // namespace corvena::shell::webkitgtk
