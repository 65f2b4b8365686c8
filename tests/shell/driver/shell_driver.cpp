// Runs the app exactly as the executable does, plus a line protocol on stdin/stdout through which
// the window tests look into and steer the running window. One JSON object per line each way:
//   {"op":"eval","js":BODY}            -> {"ok":true,"value":V} | {"ok":false,"error":TEXT}
//                                         (BODY is an async function body; its return value)
//   {"op":"state"}                     -> the window's address, title, geometry and state
//   {"op":"load","url":U}              -> {"ok":true}
//   {"op":"resize","width":W,"height":H} | {"op":"move","x":X,"y":Y} | {"op":"maximize"}
//   {"op":"close"}                     -> {"ok":true}, then the app ends as when the user closes it
//   {"op":"calls"}                     -> {"ok":true,"value":[{"command":C,"origin":O},...]}
// and the event line {"event":"ready"} once the main window is on the screen. Commands that would
// touch the system (open_in_browser, trust_certificate) are recorded and answered with null, not
// run.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_frame.hpp"
#include "main/app.hpp"
#include "shell/webkitgtk/native_access.hpp"

namespace {

using json = nlohmann::ordered_json;
using corvena::shell::webkitgtk::main_web_view;
using corvena::shell::webkitgtk::main_window;

json calls_seen = json::array();

void send(const json& line) {
    std::cout << line.dump() << '\n' << std::flush;
}

bool recording_handler(const corvena::CommandCall& call, corvena::CommandReply& reply) {
    calls_seen.push_back({{"command", call.command}, {"origin", call.origin}});
    for (const auto& [command, key] :
         {std::pair{"open_in_browser", "address"}, std::pair{"trust_certificate", "derB64"}}) {
        if (call.command != command) continue;
        const auto argument = corvena::string_argument(call, command, key);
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

void evaluate(const std::string& body) {
    WebKitWebView* view = main_web_view();
    if (!view) return send({{"ok", false}, {"error", "no main window"}});
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                send({{"ok", false}, {"error", error ? error->message : "failed"}});
                if (error) g_error_free(error);
                return;
            }
            char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            send({{"ok", true}, {"value", text ? json::parse(text, nullptr, false) : json()}});
            g_free(text);
            g_object_unref(value);
        },
        nullptr);
}

void run_request(const json& request) {
    const std::string op = request.value("op", "");
    GtkWindow* window = main_window();
    if (op == "eval") return evaluate(request.value("js", ""));
    if (op == "state") return send(window_state());
    if (op == "calls") return send({{"ok", true}, {"value", calls_seen}});
    if (!window) return send({{"ok", false}, {"error", "no main window"}});
    if (op == "load") {
        webkit_web_view_load_uri(main_web_view(), request.value("url", "").c_str());
    } else if (op == "resize") {
        gtk_window_resize(window, request.value("width", 0), request.value("height", 0));
    } else if (op == "move") {
        gtk_window_move(window, request.value("x", 0), request.value("y", 0));
    } else if (op == "maximize") {
        gtk_window_maximize(window);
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

gboolean announce_when_ready(gpointer) {
    if (!main_window() || !gtk_widget_get_mapped(GTK_WIDGET(main_window()))) {
        return G_SOURCE_CONTINUE;
    }
    send({{"event", "ready"}});
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input,
                   nullptr);
    g_timeout_add(20, announce_when_ready, nullptr);
    return corvena::run_app(recording_handler);
}
