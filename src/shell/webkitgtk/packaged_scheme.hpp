#pragma once
// Serving the packaged pages at the packaged origin, a custom scheme of the web context.

#include <webkit2/webkit2.h>

#include <span>

#include "shell/packaged_files.hpp"
#include "shell/packaged_origin.hpp"

namespace corvena::shell::webkitgtk {

// This backend's packaged origin: the custom scheme "desk" with the host "app".
inline constexpr PackagedOrigin PACKAGED_ORIGIN{"desk", "app"};

// Serves `files` at PACKAGED_ORIGIN.
void register_packaged_scheme(WebKitWebContext* context, std::span<const PackagedFile> files);

}  // namespace corvena::shell::webkitgtk
