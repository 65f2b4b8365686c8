#pragma once
// The web context's two custom schemes: the packaged origin and the command bridge's endpoint.

#include <webkit2/webkit2.h>

#include <functional>
#include <span>
#include <string>

#include "shell/bridge.hpp"
#include "shell/packaged_files.hpp"

namespace corvena::shell::webkitgtk {

// Serves the packaged pages at the packaged origin.
void register_packaged_scheme(WebKitWebContext* context, std::span<const PackagedFile> files);

struct BridgeRoute {
    CommandHandler handler;
    const BuiltInOperations* built_in = nullptr;
    // The label of the window that shows `view`; empty for a view that is none of ours.
    std::function<std::string(WebKitWebView* view)> window_label;
};

// Carries page calls to answer_bridge_call, with the caller's origin from the engine's request.
// `route` must outlive the context.
void register_bridge_scheme(WebKitWebContext* context, const BridgeRoute* route);

}  // namespace corvena::shell::webkitgtk
