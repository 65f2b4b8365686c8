// A GTK module that watches the first web view of whatever GTK program loads it, so that the
// benchmarks can time our app and the bare engine's demo browser with the same instrument and
// without any hook in either program.
//
//   GTK_MODULES=/path/to/libcorvena-page-probe.so
//   BENCH_PROBE_OUT=file           events are appended here, one line each: "<name> <epoch µs>"
//   BENCH_PROBE_SCRIPT=file        optional: the body of an async JS function, run in the page's
//                                  own world once the first page has loaded; its string result is
//                                  written as "result <epoch µs> <text>" (or "error ...")
//   BENCH_PROBE_SCRIPT_WORLD=name  optional: run that script in this script world, not the page's
//   BENCH_PROBE_DOCUMENT_SCRIPT=file  optional: a script added to the first web view before its
//                                  first navigation, run at the start of every top-level document
//                                  in the script world "bench" (its own globals, the page's DOM)
//   BENCH_PROBE_CLOSE_AFTER_MS=n   optional: n ms after the result, close every top-level window
//   BENCH_PROBE_TARGET=prefix      optional: the page is the first whose address starts with
//                                  prefix; the loads before it are noted as "before-load-started",
//                                  "before-load-committed" and "before-load-finished" (the first of
//                                  each), and its own load as usual; a load that starts after
//                                  such a page has loaded counts as the target's
//   BENCH_PROBE_ECHO=1             optional: before the script runs, register the scheme
//                                  "benchecho:" on the page's web context, answered at once in the
//                                  UI process the way the command bridge answers (body read, JSON
//                                  "null", the same CORS headers); the script can time the engine's
//                                  own share of a bridge call with it. Its requests are counted by
//                                  method and written as "echo <epoch µs> <method>=<count> ...";
//                                  and the script message handler "benchEcho", which answers every
//                                  postMessage at once with null: the engine's direct message path
//
// SIGUSR2 closes every top-level window too (SIGUSR1 belongs to the JavaScript engine), so that
// the program ends the way it ends when its user closes it.
//
// The page's clocks are coarsened to whole milliseconds, so the script also gets a finer one:
// every window.webkit.messageHandlers.benchTick.postMessage(0) is time-stamped here, in the UI
// process, with the monotonic clock; the stamps are written as "ticks <epoch µs> <µs,...>"
// (relative to the first). Stamps taken one after the other on the same path share its delay, so
// their differences time what the page did in between.
//
// Without BENCH_PROBE_OUT the module does nothing. It removes its variables from the environment
// so that the engine's helper processes do not load it.

#include <glib-unix.h>
#include <gmodule.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

FILE* out = nullptr;
std::string script;
std::string script_world;
std::string document_script;
bool document_script_added = false;
int close_after_ms = -1;
std::string target;
bool loaded_before_target = false;
WebKitWebView* watched = nullptr;
bool window_mapped = false;
bool page_done = false;
std::vector<gint64> ticks;
bool echo = false;
std::map<std::string, int> echo_requests;

// The variable's value, removed from the environment so that child processes do not see it.
std::string take_variable(const char* name) {
    const char* value = g_getenv(name);
    std::string text = value ? value : "";
    g_unsetenv(name);
    return text;
}

std::string file_text(const std::string& path) {
    gchar* text = nullptr;
    std::string content;
    if (g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) content = text;
    g_free(text);
    return content;
}

void record(const char* name, const char* detail = nullptr) {
    if (!out) return;
    std::fprintf(out, "%s %lld", name, static_cast<long long>(g_get_real_time()));
    if (detail) std::fprintf(out, " %s", detail);
    std::fputc('\n', out);
    std::fflush(out);
}

void on_echo_request(WebKitURISchemeRequest* request, gpointer) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const std::string verb = method ? method : "GET";
    ++echo_requests[verb];
    // The request body is read as a handler that wants the arguments must read it.
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
        char chunk[4096];
        gsize read = 0;
        while (g_input_stream_read_all(body, chunk, sizeof chunk, &read, nullptr, nullptr) &&
               read == sizeof chunk) {
        }
        g_object_unref(body);
    }
    SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = in ? soup_message_headers_get_one(in, "Origin") : nullptr;
    const char* body = verb == "OPTIONS" ? "" : "null";
    const auto size = std::strlen(body);
    GInputStream* stream =
        g_memory_input_stream_new_from_data(g_strdup(body), static_cast<gssize>(size), g_free);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, verb == "OPTIONS" ? 204 : 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (origin) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
        soup_message_headers_append(headers, "Vary", "Origin");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean on_echo_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

void register_echo(WebKitWebView* view) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-with-reply-received::benchEcho",
                     G_CALLBACK(on_echo_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "benchEcho",
                                                                           nullptr);
    WebKitWebContext* context = webkit_web_view_get_context(view);
    webkit_web_context_register_uri_scheme(context, "benchecho", on_echo_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "benchecho");
    webkit_security_manager_register_uri_scheme_as_secure(security, "benchecho");
}

void write_echo_requests() {
    if (echo_requests.empty()) return;
    std::string list;
    for (const auto& [method, count] : echo_requests) {
        if (!list.empty()) list += ' ';
        list += method + "=" + std::to_string(count);
    }
    record("echo", list.c_str());
}

gboolean close_windows(gpointer) {
    record("closing");
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
            gtk_widget_get_visible(GTK_WIDGET(window))) {
            gtk_window_close(window);
        }
    }
    g_list_free(windows);
    return G_SOURCE_REMOVE;
}

void finish() {
    if (close_after_ms >= 0)
        g_timeout_add(static_cast<guint>(close_after_ms), close_windows, nullptr);
}

void on_tick(WebKitUserContentManager*, JSCValue*, gpointer) {
    ticks.push_back(g_get_monotonic_time());
}

void write_ticks() {
    if (ticks.empty()) return;
    std::string list;
    for (const auto tick : ticks) {
        if (!list.empty()) list += ',';
        list += std::to_string(tick - ticks.front());
    }
    record("ticks", list.c_str());
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    // The result line comes last: readers take it as the end of the report.
    write_ticks();
    write_echo_requests();
    if (value) {
        char* text = jsc_value_to_string(value);
        record("result", text);
        g_free(text);
        g_object_unref(value);
    } else {
        std::string message = error ? error->message : "unknown";
        for (auto& c : message) {
            if (c == '\n') c = ' ';
        }
        record("error", message.c_str());
        g_clear_error(&error);
    }
    finish();
}

gboolean on_load_changed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 2 || page_done) return TRUE;
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]));
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || g_str_equal(uri, "about:blank")) return TRUE;
    if (!watched) watched = view;
    if (view != watched) return TRUE;
    // A navigation that starts after an earlier page has loaded is the target's (the view may
    // still show the earlier address when it starts).
    if (!target.empty() && !g_str_has_prefix(uri, target.c_str()) &&
        !(event == WEBKIT_LOAD_STARTED && loaded_before_target)) {
        static const std::map<WebKitLoadEvent, const char*> before{
            {WEBKIT_LOAD_STARTED, "before-load-started"},
            {WEBKIT_LOAD_COMMITTED, "before-load-committed"},
            {WEBKIT_LOAD_FINISHED, "before-load-finished"}};
        if (const auto found = before.find(event); found != before.end()) record(found->second);
        if (event == WEBKIT_LOAD_FINISHED) loaded_before_target = true;
        return TRUE;
    }
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            record("load-started");
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED:
            record("load-committed");
            break;
        case WEBKIT_LOAD_FINISHED:
            record("load-finished");
            page_done = true;
            if (script.empty()) {
                finish();
            } else {
                WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
                g_signal_connect(content, "script-message-received::benchTick", G_CALLBACK(on_tick),
                                 nullptr);
                webkit_user_content_manager_register_script_message_handler(content, "benchTick");
                if (echo) register_echo(view);
                webkit_web_view_call_async_javascript_function(
                    view, script.c_str(), -1, nullptr,
                    script_world.empty() ? nullptr : script_world.c_str(), nullptr, nullptr,
                    on_script_done, nullptr);
            }
            return FALSE;  // the hook is done
    }
    return TRUE;
}

// The first policy decision of a view comes before its first navigation starts.
gboolean on_decide_policy(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || document_script_added) return FALSE;
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    document_script_added = true;
    WebKitUserScript* user_script = webkit_user_script_new_for_world(
        document_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "bench", nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                           user_script);
    webkit_user_script_unref(user_script);
    return FALSE;
}

gboolean on_map(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || window_mapped) return FALSE;
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(widget) ||
        gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL)
        return TRUE;
    window_mapped = true;
    record("window-mapped");
    return FALSE;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT const gchar* g_module_check_init(GModule* module) {
    // The signal hooks point into this module: it must never be unloaded.
    g_module_make_resident(module);
    return nullptr;
}

G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    const std::string path = take_variable("BENCH_PROBE_OUT");
    const std::string script_path = take_variable("BENCH_PROBE_SCRIPT");
    const std::string document_script_path = take_variable("BENCH_PROBE_DOCUMENT_SCRIPT");
    const std::string close_after = take_variable("BENCH_PROBE_CLOSE_AFTER_MS");
    script_world = take_variable("BENCH_PROBE_SCRIPT_WORLD");
    target = take_variable("BENCH_PROBE_TARGET");
    echo = take_variable("BENCH_PROBE_ECHO") == "1";
    g_unsetenv("GTK_MODULES");
    if (path.empty() || !(out = std::fopen(path.c_str(), "a"))) return;
    record("gtk-init");
    if (!script_path.empty()) script = file_text(script_path);
    if (!document_script_path.empty()) document_script = file_text(document_script_path);
    if (!close_after.empty()) close_after_ms = std::atoi(close_after.c_str());

    g_unix_signal_add(SIGUSR2, close_windows, nullptr);
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    gpointer view_class = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr,
                               nullptr);
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                               on_load_changed, nullptr, nullptr);
    if (!document_script.empty()) {
        g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0,
                                   on_decide_policy, nullptr, nullptr);
    }
    g_type_class_unref(view_class);
}

}  // extern "C"
