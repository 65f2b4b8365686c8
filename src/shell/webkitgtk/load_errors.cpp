#include "shell/webkitgtk/load_errors.hpp"

#include <utility>

namespace corvena::shell::webkitgtk {
namespace {

// A load that was stopped, replaced by another, or turned into a download or another handler's
// work did not fail. The engine cancels with its own network error; a G_IO_ERROR_CANCELLED from
// the connection below is a failure (the engine reports some refused certificates that way).
bool not_a_failure(const GError* error) {
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
           error->domain == WEBKIT_DOWNLOAD_ERROR;
}

gboolean report(gpointer data, const char* failing_uri, LoadFailure failure) {
    const auto& failed = *static_cast<const LoadFailed*>(data);
    return failing_uri && failed(failing_uri, failure) ? TRUE : FALSE;
}

// Emitted for the main frame only; frames keep their own handling.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, const char* failing_uri,
                        GError* error, gpointer data) {
    // A page that had begun to show stays as far as it came.
    if (event == WEBKIT_LOAD_COMMITTED || !error || not_a_failure(error)) return FALSE;
    return report(data, failing_uri, LoadFailure::unreachable);
}

gboolean on_tls_errors(WebKitWebView*, const char* failing_uri, GTlsCertificate*,
                       GTlsCertificateFlags, gpointer data) {
    return report(data, failing_uri, LoadFailure::untrusted_certificate);
}

}  // namespace

void report_load_failures(WebKitWebView* view, LoadFailed failed) {
    auto* kept = new LoadFailed(std::move(failed));
    g_object_set_data_full(G_OBJECT(view), "corvena-load-failed", kept,
                           [](gpointer data) { delete static_cast<LoadFailed*>(data); });
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), kept);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), kept);
}

}  // namespace corvena::shell::webkitgtk
