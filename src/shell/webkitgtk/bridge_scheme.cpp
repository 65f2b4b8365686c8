#include "shell/webkitgtk/bridge_scheme.hpp"

#include <libsoup/soup.h>

#include <cstring>
#include <vector>

#include "commands/command_frame.hpp"
#include "core/json_writer.hpp"
#include "core/url/percent_encode.hpp"
#include "shell/webkitgtk/bridge_script.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/packaged_scheme.hpp"
#include "shell/window_host.hpp"

namespace corvena::shell::webkitgtk {
namespace {

constexpr const char* kLabelKey = "corvena-window-label";

// The label of the window whose view made a request; empty for a view that is none of ours.
std::string window_label(WebKitWebView* view) {
    const auto* label =
        view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey)) : nullptr;
    return label ? label : "";
}

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    if (!value) return std::nullopt;
    return std::string(value);
}

std::vector<std::pair<std::string, std::string>> all_headers(SoupMessageHeaders* headers) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!headers) return out;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                name, value);
        },
        &out);
    return out;
}

// At most `limit` + 1 bytes of the body, so that a larger one shows without being read whole.
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request, std::size_t limit) {
    std::vector<std::uint8_t> body;
    GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    std::uint8_t chunk[16384];
    while (body.size() <= limit) {
        const gsize wanted = std::min(sizeof chunk, limit + 1 - body.size());
        gsize read = 0;
        if (!g_input_stream_read_all(stream.get(), chunk, wanted, &read, nullptr, nullptr)) break;
        body.insert(body.end(), chunk, chunk + read);
        if (read < wanted) break;
    }
    return body;
}

// The command name: the request path without its "/", percent-decoded.
std::string command_name(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string_view raw = path ? path : "";
    if (raw.starts_with('/')) raw.remove_prefix(1);
    return url::detail::percent_decode(raw);
}

void respond(WebKitURISchemeRequest* request, guint status,
             const std::optional<std::string>& origin, std::string body) {
    const auto size = body.size();
    auto* copy = static_cast<char*>(g_malloc(size ? size : 1));
    std::memcpy(copy, body.data(), size);
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(copy, static_cast<gssize>(size), g_free));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (origin) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin->c_str());
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
        soup_message_headers_append(headers, "Vary", "Origin");
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void fail(WebKitURISchemeRequest* request, const std::optional<std::string>& origin,
          std::string_view message) {
    respond(request, 400, origin, json::quote(message));
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& route = *static_cast<const BridgeRoute*>(user_data);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    // Only the engine sets Origin; a request without it (no-cors) names no caller.
    const auto origin = header(headers, "Origin");
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "OPTIONS") {
        respond(request, 204, origin, "");
        return;
    }
    WindowHost* host = route.host ? route.host() : nullptr;
    const std::string command = command_name(request);
    if (!host) return fail(request, origin, command_not_allowed_text(command));

    g_object_ref(request);
    // Read only once the host has admitted the call.
    const auto read = [request, headers](std::size_t limit) -> std::optional<CommandCall> {
        auto body = read_body(request, limit);
        if (body.size() > limit) return std::nullopt;
        const auto type = header(headers, "Content-Type").value_or("");
        return make_bridge_call(
            {}, type.starts_with("application/octet-stream") ? BridgeBody::bytes : BridgeBody::json,
            std::move(body), {}, all_headers(headers));
    };
    host->bridge_call(
        {.window_label = window_label(webkit_uri_scheme_request_get_web_view(request)),
         .origin = origin},
        command, read, [request, origin](bool ok, std::string json_text) {
            respond(request, ok ? 200 : 400, origin, std::move(json_text));
            g_object_unref(request);
        });
}

}  // namespace

void set_window_label(WebKitWebView* view, std::string_view label) {
    g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strndup(label.data(), label.size()),
                           g_free);
}

void register_bridge_scheme(WebKitWebContext* context, const BridgeRoute* route) {
    webkit_web_context_register_uri_scheme(context, std::string(BRIDGE_SCHEME).c_str(), on_request,
                                           const_cast<BridgeRoute*>(route), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Reachable by fetch from any page, https pages included, with the reply readable under CORS.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                std::string(BRIDGE_SCHEME).c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(BRIDGE_SCHEME).c_str());
}

}  // namespace corvena::shell::webkitgtk
