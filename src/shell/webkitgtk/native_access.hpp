#pragma once
// The running shell's engine objects, for platform services that need them (for example trusting
// a certificate in the web engine, or parenting a system dialog). Main thread only; null before
// the shell has started them and after they are gone.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace corvena::shell::webkitgtk {

WebKitWebContext* web_context();
GtkWindow* main_window();
WebKitWebView* main_web_view();

}  // namespace corvena::shell::webkitgtk
