#include "shell/webkitgtk/packaged_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "shell/packaged_response.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace corvena::shell::webkitgtk {
namespace {

struct PackagedFiles {
    std::span<const PackagedFile> files;
};

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& packaged = *static_cast<const PackagedFiles*>(user_data);
    const auto answer = packaged_response(
        packaged.files, webkit_uri_scheme_request_get_uri(request), PACKAGED_ORIGIN);
    // The bytes are static: the stream reads them in place.
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        answer.bytes.data(), static_cast<gssize>(answer.bytes.size()), nullptr));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.bytes.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(),
                                                std::string(answer.content_type).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, std::string(name).c_str(), std::string(value).c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_packaged_scheme(WebKitWebContext* context, std::span<const PackagedFile> files) {
    webkit_web_context_register_uri_scheme(
        context, std::string(PACKAGED_ORIGIN.scheme).c_str(), on_request, new PackagedFiles{files},
        [](gpointer data) { delete static_cast<PackagedFiles*>(data); });
}

}  // namespace corvena::shell::webkitgtk
