// A GTK module that watches the first web view of whatever GTK program loads it, so that the
// benchmarks can time our app and the bare engine's demo browser with the same instrument and
// without any hook in either program.
//
//   GTK_MODULES=/path/to/libcorvena-page-probe.so
//   BENCH_PROBE_OUT=file           events are appended here, one line each: "<name> <epoch µs>"
//   BENCH_PROBE_SCRIPT=file        optional: the body of an async JS function, run in the page's
//                                  own world once the first page has loaded; its string result is
//                                  written as "result <epoch µs> <text>" (or "error ...")
//   BENCH_PROBE_CLOSE_AFTER_MS=n   optional: n ms after the result, close every top-level window
//
// SIGUSR1 closes every top-level window too, so that the program ends the way it ends when its
// user closes it.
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
#include <string>
#include <vector>

namespace {

FILE* out = nullptr;
std::string script;
int close_after_ms = -1;
WebKitWebView* watched = nullptr;
bool window_mapped = false;
bool page_done = false;
std::vector<gint64> ticks;

void record(const char* name, const char* detail = nullptr) {
    if (!out) return;
    std::fprintf(out, "%s %lld", name, static_cast<long long>(g_get_real_time()));
    if (detail) std::fprintf(out, " %s", detail);
    std::fputc('\n', out);
    std::fflush(out);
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
    if (close_after_ms >= 0) g_timeout_add(static_cast<guint>(close_after_ms), close_windows, nullptr);
}

void on_tick(WebKitUserContentManager*, JSCValue*, gpointer) { ticks.push_back(g_get_monotonic_time()); }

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
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &error);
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
    write_ticks();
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
    switch (event) {
        case WEBKIT_LOAD_STARTED: record("load-started"); break;
        case WEBKIT_LOAD_REDIRECTED: break;
        case WEBKIT_LOAD_COMMITTED: record("load-committed"); break;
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
                webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, nullptr,
                                                               nullptr, nullptr, nullptr,
                                                               on_script_done, nullptr);
            }
            return FALSE;  // the hook is done
    }
    return TRUE;
}

gboolean on_map(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || window_mapped) return FALSE;
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(widget) || gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL)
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
    const char* path = g_getenv("BENCH_PROBE_OUT");
    if (!path || !*path) return;
    out = std::fopen(path, "a");
    if (!out) return;
    record("gtk-init");
    for (const char* name : {"GTK_MODULES", "BENCH_PROBE_OUT"}) g_unsetenv(name);
    if (const char* script_path = g_getenv("BENCH_PROBE_SCRIPT"); script_path && *script_path) {
        gchar* text = nullptr;
        if (g_file_get_contents(script_path, &text, nullptr, nullptr)) script = text;
        g_free(text);
    }
    if (const char* close = g_getenv("BENCH_PROBE_CLOSE_AFTER_MS"); close && *close) {
        close_after_ms = std::atoi(close);
    }
    g_unsetenv("BENCH_PROBE_SCRIPT");
    g_unsetenv("BENCH_PROBE_CLOSE_AFTER_MS");
    g_unix_signal_add(SIGUSR1, close_windows, nullptr);
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    gpointer view_class = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                               on_load_changed, nullptr, nullptr);
    g_type_class_unref(view_class);
}

}  // extern "C"
