#pragma once
// Certificate trust in the web engine: the user's confirmation in a dialog, and the engine's
// acceptance of each trusted certificate for its hosts.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace corvena::shell::webkitgtk {

// Has `context` accept every saved trusted certificate for its hosts, and installs the hooks with
// which trust_certificate asks the user (a modal dialog over `dialog_parent()`, which may give
// null, shown without a nested main loop) and has `context` accept a newly trusted certificate at
// once. The question counts as cancelled when the page in `calling_view()` goes away. Call on the
// main thread after the context exists and before it loads its first page.
void install_certificate_trust(WebKitWebContext* context, std::function<GtkWindow*()> dialog_parent,
                               std::function<WebKitWebView*()> calling_view);

}  // namespace corvena::shell::webkitgtk
