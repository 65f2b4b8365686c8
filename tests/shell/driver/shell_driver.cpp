// Runs the app exactly as the executable does, plus a line protocol on stdin/stdout through which
// the window tests look into and steer the running window. One JSON object per line each way:
//   {"op":"eval","js":BODY}            -> {"ok":true,"value":V} | {"ok":false,"error":TEXT}
//                                         (BODY is an async function body; its return value)
//   {"op":"state"}                     -> the window's address, title, geometry and state
//   {"op":"load","url":U}              -> {"ok":true}
//   {"op":"resize","width":W,"height":H} | {"op":"move","x":X,"y":Y} | {"op":"maximize"}
//   {"op":"close"}                     -> {"ok":true}, then the app ends as when the user closes it
//   {"op":"calls"}                     ->
//   {"ok":true,"value":[{"command":C,"origin":O,"top":T},...]}
//                                         (T: the web view's address when the call was served)
//   {"op":"dialogs"}                   ->
//   {"ok":true,"value":[{"title":T,"text":P,"secondary":S},...]}
//                                         (the visible message dialogs)
//   {"op":"respond","accept":B}        -> answers the first visible message dialog
//   {"op":"resources"}                 -> {"ok":true,"value":[{"uri":U,"outcome":O},...]}
//                                         (every load of the main web view, frames included;
//                                         O: "loading", "finished" or "failed")
//   {"op":"file_chooser"}              -> {"ok":true,"value":null | {"title":T,"folder":F,"name":N,
//                                          "modal":B,"over_main":B}} (the visible save dialog)
//   {"op":"choose","path":P} | {"op":"choose","cancel":true}
//                                      -> {"ok":true}; a cancel is answered at once, a path
//                                         from the main loop
//   {"op":"download_message"}          -> {"ok":true,"value":TEXT | null} (the one on screen)
//   {"op":"context_download","url":U}  -> {"ok":true}: a download that no web view started
// and the event line {"event":"ready"} once the main window is on the screen. open_in_browser,
// which would touch the system, is recorded and answered with null, not run; trust_certificate
// runs for real, into the app's own store in the test's profile.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_frame.hpp"
#include "commands/commands.hpp"
#include "main/app.hpp"
#include "shell/webkitgtk/downloads.hpp"
#include "shell/webkitgtk/native_access.hpp"

namespace {

using json = nlohmann::ordered_json;
using corvena::shell::webkitgtk::main_web_view;
using corvena::shell::webkitgtk::main_window;
using corvena::shell::webkitgtk::web_context;

json calls_seen = json::array();
json resources_seen = json::array();

void send(const json& line) {
    std::cout << line.dump() << '\n' << std::flush;
}

bool recording_handler(const corvena::CommandCall& call, corvena::CommandReply& reply) {
    const char* top = main_web_view() ? webkit_web_view_get_uri(main_web_view()) : nullptr;
    calls_seen.push_back(
        {{"command", call.command}, {"origin", call.origin}, {"top", top ? top : ""}});
    if (call.command == "open_in_browser") {
        const auto argument = corvena::string_argument(call, call.command, "address");
        if (argument) {
            reply.succeed("null");
        } else {
            reply.fail(argument.error());
        }
        return true;
    }
    return corvena::handle_command(call, reply);
}

json window_state() {
    GtkWindow* window = main_window();
    WebKitWebView* view = main_web_view();
    if (!window || !view) return {{"ok", false}, {"error", "no main window"}};
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    const auto flags = surface ? gdk_window_get_state(surface) : GdkWindowState{};
    GList* toplevels = gtk_window_list_toplevels();
    const auto toplevel_count = g_list_length(toplevels);
    g_list_free(toplevels);
    GdkRectangle frame{};
    if (surface) gdk_window_get_frame_extents(surface, &frame);
    GList* icons = gtk_window_get_default_icon_list();
    const auto icon_count = g_list_length(icons);
    g_list_free(icons);
    const char* uri = webkit_web_view_get_uri(view);
    return {{"ok", true},
            {"value",
             {{"uri", uri ? uri : ""},
              {"title", gtk_window_get_title(window) ? gtk_window_get_title(window) : ""},
              {"x", x},
              {"y", y},
              {"width", width},
              {"height", height},
              {"maximized", (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0},
              {"fullscreen", (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0},
              {"decorated", gtk_window_get_decorated(window) != FALSE},
              {"visible", gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE},
              {"zoom", webkit_web_view_get_zoom_level(view)},
              {"loading", webkit_web_view_is_loading(view) != FALSE},
              {"toplevels", toplevel_count},
              {"frame",
               {{"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}}},
              {"icons", icon_count},
              {"xid", surface && GDK_IS_X11_WINDOW(surface) ? GDK_WINDOW_XID(surface) : 0}}}};
}

// A script that the engine drops (say, while it moves the page to another process) is never
// answered, and cancelling it does not make the engine answer either: after this long the driver
// answers it as failed itself, and an answer that comes later is dropped.
constexpr guint kScriptLimitSeconds = 10;

struct PendingScript {
    GCancellable* cancellable = g_cancellable_new();
    guint limit = 0;
    bool answered = false;
    ~PendingScript() {
        if (limit) g_source_remove(limit);
        g_object_unref(cancellable);
    }
    void answer(const json& line) {
        if (!std::exchange(answered, true)) send(line);
    }
};

// Kept here until the engine's callback comes, which for a dropped script may be never.
std::list<std::unique_ptr<PendingScript>> pending_scripts;

void forget(PendingScript* script) {
    pending_scripts.remove_if([script](const auto& held) { return held.get() == script; });
}

void evaluate(const std::string& body) {
    WebKitWebView* view = main_web_view();
    if (!view) return send({{"ok", false}, {"error", "no main window"}});
    auto* pending = pending_scripts.emplace_back(std::make_unique<PendingScript>()).get();
    pending->limit = g_timeout_add_seconds(
        kScriptLimitSeconds,
        [](gpointer data) -> gboolean {
            auto* script = static_cast<PendingScript*>(data);
            script->limit = 0;
            script->answer({{"ok", false}, {"error", "the engine never answered the script"}});
            g_cancellable_cancel(script->cancellable);
            return G_SOURCE_REMOVE;
        },
        pending);
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, pending->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* script = static_cast<PendingScript*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                script->answer({{"ok", false}, {"error", error ? error->message : "failed"}});
                if (error) g_error_free(error);
            } else {
                char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                script->answer(
                    {{"ok", true}, {"value", text ? json::parse(text, nullptr, false) : json()}});
                g_free(text);
                g_object_unref(value);
            }
            forget(script);
        },
        pending);
}

std::vector<GtkMessageDialog*> visible_message_dialogs() {
    std::vector<GtkMessageDialog*> dialogs;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            dialogs.push_back(GTK_MESSAGE_DIALOG(item->data));
        }
    }
    g_list_free(toplevels);
    return dialogs;
}

json message_dialogs() {
    json list = json::array();
    for (GtkMessageDialog* dialog : visible_message_dialogs()) {
        gchar* text = nullptr;
        gchar* secondary = nullptr;
        g_object_get(dialog, "text", &text, "secondary-text", &secondary, nullptr);
        const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
        list.push_back({{"title", title ? title : ""},
                        {"text", text ? text : ""},
                        {"secondary", secondary ? secondary : ""}});
        g_free(text);
        g_free(secondary);
    }
    return {{"ok", true}, {"value", list}};
}

json respond_to_dialog(bool accept) {
    const auto dialogs = visible_message_dialogs();
    if (dialogs.empty()) return {{"ok", false}, {"error", "no dialog"}};
    gtk_dialog_response(GTK_DIALOG(dialogs.front()),
                        accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    return {{"ok", true}};
}

GtkFileChooserDialog* visible_file_chooser() {
    GtkFileChooserDialog* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !found; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
            gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_FILE_CHOOSER_DIALOG(item->data);
        }
    }
    g_list_free(toplevels);
    return found;
}

json describe_file_chooser() {
    GtkFileChooserDialog* dialog = visible_file_chooser();
    if (!dialog) return {{"ok", true}, {"value", nullptr}};
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    json value = {{"title", title ? title : ""},
                  {"folder", folder ? folder : ""},
                  {"name", name ? name : ""},
                  {"modal", gtk_window_get_modal(GTK_WINDOW(dialog)) != FALSE},
                  {"over_main", gtk_window_get_transient_for(GTK_WINDOW(dialog)) == main_window()}};
    g_free(folder);
    g_free(name);
    return {{"ok", true}, {"value", value}};
}

// Cancels the save dialog at once, or saves to the path from the main loop, as a click would: what
// the dialog does then (such as asking before it replaces a file) must not hold up this answer.
json choose_file(const json& request) {
    GtkFileChooserDialog* dialog = visible_file_chooser();
    if (!dialog) return {{"ok", false}, {"error", "no file chooser"}};
    if (request.value("cancel", false)) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return {{"ok", true}};
    }
    const std::filesystem::path path = request.value("path", "");
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), path.parent_path().c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), path.filename().c_str());
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer chosen) -> gboolean {
            gtk_dialog_response(GTK_DIALOG(chosen), GTK_RESPONSE_ACCEPT);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(dialog), g_object_unref);
    return {{"ok", true}};
}

json download_message() {
    const auto text = corvena::shell::webkitgtk::shown_download_message(web_context());
    return {{"ok", true}, {"value", text ? json(*text) : json()}};
}

void run_request(const json& request) {
    const std::string op = request.value("op", "");
    GtkWindow* window = main_window();
    if (op == "eval") return evaluate(request.value("js", ""));
    if (op == "state") return send(window_state());
    if (op == "calls") return send({{"ok", true}, {"value", calls_seen}});
    if (op == "dialogs") return send(message_dialogs());
    if (op == "resources") return send({{"ok", true}, {"value", resources_seen}});
    if (op == "respond") return send(respond_to_dialog(request.value("accept", false)));
    if (op == "file_chooser") return send(describe_file_chooser());
    if (op == "choose") return send(choose_file(request));
    if (op == "download_message") return send(download_message());
    if (!window) return send({{"ok", false}, {"error", "no main window"}});
    if (op == "load") {
        webkit_web_view_load_uri(main_web_view(), request.value("url", "").c_str());
    } else if (op == "resize") {
        gtk_window_resize(window, request.value("width", 0), request.value("height", 0));
    } else if (op == "move") {
        gtk_window_move(window, request.value("x", 0), request.value("y", 0));
    } else if (op == "maximize") {
        gtk_window_maximize(window);
    } else if (op == "context_download") {
        g_object_unref(
            webkit_web_context_download_uri(web_context(), request.value("url", "").c_str()));
    } else if (op == "close") {
        send({{"ok", true}});
        gtk_window_close(window);
        return;
    } else {
        return send({{"ok", false}, {"error", "unknown op " + op}});
    }
    send({{"ok", true}});
}

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer) {
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        if (!(condition & G_IO_IN)) return G_SOURCE_REMOVE;
    }
    gchar* line = nullptr;
    gsize length = 0;
    const auto status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF) return G_SOURCE_REMOVE;
    if (status == G_IO_STATUS_NORMAL && line) {
        const auto request = json::parse(std::string(line, length), nullptr, false);
        if (request.is_object()) {
            run_request(request);
        } else {
            send({{"ok", false}, {"error", "not a JSON object"}});
        }
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

void settle_resource(gpointer index, const char* outcome) {
    auto& entry = resources_seen[GPOINTER_TO_SIZE(index)];
    if (entry["outcome"] == "loading") entry["outcome"] = outcome;
}

void on_resource_load_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                              gpointer) {
    const auto index = resources_seen.size();
    resources_seen.push_back(
        {{"uri", webkit_web_resource_get_uri(resource)}, {"outcome", "loading"}});
    g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource*, gpointer data) {
                         settle_resource(data, "finished");
                     }),
                     GSIZE_TO_POINTER(index));
    g_signal_connect(resource, "failed",
                     G_CALLBACK(+[](WebKitWebResource*, GError*, gpointer data) {
                         settle_resource(data, "failed");
                     }),
                     GSIZE_TO_POINTER(index));
}

gboolean announce_when_ready(gpointer) {
    if (!main_window() || !gtk_widget_get_mapped(GTK_WIDGET(main_window()))) {
        return G_SOURCE_CONTINUE;
    }
    g_signal_connect(main_web_view(), "resource-load-started", G_CALLBACK(on_resource_load_started),
                     nullptr);
    send({{"event", "ready"}});
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    // The administrator's addresses from a file of the test's, in place of /etc/<key>.
    if (const char* file = std::getenv("CORVENA_TEST_MANAGED_ADDRESSES")) {
        corvena::commands::use_managed_address_source({.file = file, .policy_key = ""});
    }
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input,
                   nullptr);
    g_timeout_add(20, announce_when_ready, nullptr);
    return corvena::run_app(recording_handler);
}
