#include "shell/webkitgtk/load_errors.hpp"

#include <string>

#include "product/product.hpp"
#include "shell/load_error_page.hpp"
#include "shell/webkitgtk/packaged_scheme.hpp"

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

bool show(WebKitWebView* view, const char* failing_uri, LoadFailure failure) {
    if (!failing_uri || !shows_load_error_page(failing_uri, PACKAGED_ORIGIN)) return false;
    const std::string html = load_error_page({.address = failing_uri,
                                              .failure = failure,
                                              .product_name = PRODUCT.name,
                                              .brand_color = PRODUCT.color},
                                             PACKAGED_ORIGIN);
    // The failed address stays the document's address: reload and history act on it.
    webkit_web_view_load_alternate_html(view, html.c_str(), failing_uri, failing_uri);
    return true;
}

// Emitted for the main frame only; frames keep their own handling.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* failing_uri,
                        GError* error, gpointer) {
    // A page that had begun to show stays as far as it came.
    if (event == WEBKIT_LOAD_COMMITTED || !error || not_a_failure(error)) return FALSE;
    return show(view, failing_uri, LoadFailure::unreachable) ? TRUE : FALSE;
}

gboolean on_tls_errors(WebKitWebView* view, const char* failing_uri, GTlsCertificate*,
                       GTlsCertificateFlags, gpointer) {
    return show(view, failing_uri, LoadFailure::untrusted_certificate) ? TRUE : FALSE;
}

}  // namespace

void show_load_error_pages(WebKitWebView* view) {
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
}

}  // namespace corvena::shell::webkitgtk
