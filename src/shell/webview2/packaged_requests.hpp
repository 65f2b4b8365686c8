#pragma once
// Serves the packaged pages at the packaged origin (plain http at a host of ours) from memory,
// through the engine's resource-request event; requests for any other host are left alone.

#include <optional>
#include <span>

#include "shell/packaged_files.hpp"
#include "shell/packaged_origin.hpp"
#include "shell/webview2/com.hpp"

namespace corvena::shell::webview2 {

class PackagedRequests {
  public:
    // Registers the filter and the handler; `pages` and `packaged` must outlive the web view.
    [[nodiscard]] static HRESULT install(ICoreWebView2* core, ICoreWebView2Environment* environment,
                                         std::span<const PackagedFile> pages,
                                         const PackagedOrigin& packaged,
                                         std::optional<PackagedRequests>& installed);

  private:
    explicit PackagedRequests(EventRegistration registration)
        : registration_(std::move(registration)) {}
    EventRegistration registration_;
};

}  // namespace corvena::shell::webview2
