#pragma once
// Which of the engine's failed loads count as failures of a school page's load.

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/load_error_page.hpp"

namespace corvena::shell::webkitgtk {

// True when the failure was handled: the failed load's place is taken.
using LoadFailed = std::function<bool(std::string_view address, LoadFailure failure)>;

// From now on, a top-level load in `view` that fails, or meets a certificate that is not trusted,
// is passed to `failed`. Loads that were cancelled or replaced, that a policy decision stopped (a
// download, for one), and failures after the page had begun to show are not failures; what
// `failed` leaves keeps the engine's handling.
void report_load_failures(WebKitWebView* view, LoadFailed failed);

}  // namespace corvena::shell::webkitgtk
