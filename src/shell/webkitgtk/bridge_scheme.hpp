#pragma once
// Carrying page calls to the bridge: each call is a request of the web context's custom scheme
// (bridge_script.hpp), answered through the bridge's queue.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/bridge.hpp"

namespace corvena::shell::webkitgtk {

struct BridgeRoute {
    // The calling document's origin is the engine's; the rest of the caller comes from the web
    // view as it stands now: its top-level document and the label of the window that shows it.
    std::function<BridgeCaller(WebKitWebView* view, std::optional<std::string> origin)> caller;
    BridgeQueue* queue = nullptr;
};

// `route` must outlive the context.
void register_bridge_scheme(WebKitWebContext* context, const BridgeRoute* route);

}  // namespace corvena::shell::webkitgtk
