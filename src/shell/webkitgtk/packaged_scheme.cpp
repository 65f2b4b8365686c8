#include <libsoup/soup.h>

#include "shell/packaged_origin.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/scheme_handlers.hpp"

namespace corvena::shell::webkitgtk {
namespace {

struct PackagedFiles {
    std::span<const PackagedFile> files;
};

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type,
            std::span<const std::byte> bytes) {
    // The bytes are static: the stream reads them in place.
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // Also as a header, so that page scripts can read it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& packaged = *static_cast<const PackagedFiles*>(user_data);
    const auto path = packaged_path(webkit_uri_scheme_request_get_uri(request));
    const PackagedFile* file = path ? find_packaged_file(packaged.files, *path) : nullptr;
    if (!file) {
        static constexpr std::string_view kNotFound = "Not found";
        finish(request, 404, "text/plain; charset=utf-8", std::as_bytes(std::span(kNotFound)));
        return;
    }
    finish(request, 200, content_type_for(file->key), file->bytes);
}

}  // namespace

void register_packaged_scheme(WebKitWebContext* context, std::span<const PackagedFile> files) {
    webkit_web_context_register_uri_scheme(
        context, std::string(PACKAGED_SCHEME).c_str(), on_request, new PackagedFiles{files},
        [](gpointer data) { delete static_cast<PackagedFiles*>(data); });
}

}  // namespace corvena::shell::webkitgtk
