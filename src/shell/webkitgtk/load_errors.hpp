#pragma once
// The shell's own page (shell/load_error_page.hpp) in place of the engine's error text when a
// school page cannot be loaded.

#include <webkit2/webkit2.h>

namespace corvena::shell::webkitgtk {

// From now on, when a top-level load of a school page in `view` fails, or meets a certificate that
// is not trusted, `view` shows the page as the document of the failed address, so that reloading
// retries that address and history keeps its entry. Loads that were cancelled or replaced, that a
// policy decision stopped (a download, for one), of the packaged pages or of other schemes, and
// failures after the page had begun to show, keep the engine's handling.
void show_load_error_pages(WebKitWebView* view);

}  // namespace corvena::shell::webkitgtk
