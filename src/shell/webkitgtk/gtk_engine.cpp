#include "shell/webkitgtk/gtk_engine.hpp"

#include <X11/Xlib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "os/private_files.hpp"
#include "shell/webkitgtk/certificate_trust.hpp"
#include "shell/webkitgtk/downloads.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/native_access.hpp"
#include "shell/webkitgtk/shell_window.hpp"
#include "shell/window_host.hpp"

namespace corvena::shell::webkitgtk {
namespace {

GtkEngine* running = nullptr;

// Inspectors opened through these (the engine's remote one, GTK's interactive one in the app and
// in the web process) would bypass the developer-tools setting.
constexpr const char* kInspectorVariables[] = {"WEBKIT_INSPECTOR_SERVER",
                                               "WEBKIT_INSPECTOR_HTTP_SERVER", "GTK_DEBUG"};

void set_default_icons(std::span<const std::span<const std::byte>> images) {
    GList* icons = nullptr;
    for (const auto& image : images) {
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        const bool loaded =
            gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(image.data()),
                                    image.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr);
        GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
        if (pixbuf) icons = g_list_append(icons, g_object_ref(pixbuf));
    }
    if (icons) gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

// The session ends: the windows' state is saved and the app ends as when its window is closed.
void end_session() {
    if (!running) return;
    if (WindowHost* host = running->host()) {
        host->end_session();
    } else {
        running->quit();
    }
}

void on_started_again(GApplication*, gpointer) {
    if (WindowHost* host = running ? running->host() : nullptr) host->started_again();
}

gboolean on_termination_signal(gpointer) {
    end_session();
    return G_SOURCE_CONTINUE;
}

// The X display went away (as at logout): nothing more can be shown, and Xlib ends the process
// when this returns, so the state is saved and the process ends here.
int on_display_lost(Display*) {
    end_session();
    std::_Exit(EXIT_SUCCESS);
}

void end_with_the_session() {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(signal, on_termination_signal, nullptr);
    }
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_display_lost);
}

WebKitWebContext* create_web_context(const os::AppFolders& folders) {
    const std::string data = folders.data.string();
    const std::string cache = folders.cache.string();
    // Sign-in cookies, local storage and cached school pages live here: the folders are the
    // user's alone, also when an earlier run left them open to others.
    for (const auto* folder : {&folders.data, &folders.cache, &folders.config}) {
        if (auto made = os::make_private_folder(*folder); !made) {
            std::cerr << "cannot keep " << folder->string() << " private: " << made.error()
                      << std::endl;
        }
    }
    GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    // Persistent cookies last between runs, so staff stay signed in; session cookies end with the
    // run, as in a browser.
    const std::string cookies = (folders.data / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data_manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context =
        webkit_web_context_new_with_website_data_manager(data_manager.get());
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    return context;
}

}  // namespace

GtkEngine::GtkEngine(os::AppFolders folders) : folders_(std::move(folders)) {
    route_.host = [this] { return host_; };
}

GtkEngine::~GtkEngine() {
    if (running == this) running = nullptr;
    // The context stays: the engine may still use it while the process ends.
}

std::expected<std::unique_ptr<GtkEngine>, std::string> GtkEngine::start(
    const PackagedConfig& config) {
    for (const char* variable : kInspectorVariables) g_unsetenv(variable);
    g_set_prgname(std::string(config.identifier).c_str());
    g_set_application_name(std::string(config.product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return std::unexpected(std::string("cannot open display") +
                               (display && *display ? std::string(": ") + display : ""));
    }
    // One app per user session: its unique name on the session bus. Without a session bus the
    // app runs as it is.
    GObjectPtr<GApplication> application(
        g_application_new(std::string(config.identifier).c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GError* error = nullptr;
    if (!g_application_register(application.get(), nullptr, &error)) {
        std::cerr << "cannot tell whether the app is already running: "
                  << (error ? error->message : "unknown error") << std::endl;
        g_clear_error(&error);
    } else if (g_application_get_is_remote(application.get())) {
        g_application_activate(application.get());
        // The request is sent before this start ends.
        if (GDBusConnection* bus = g_application_get_dbus_connection(application.get())) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        return std::unexpected(std::string(ALREADY_RUNNING));
    }
    auto folders = os::app_folders(config.identifier);
    if (!folders) return std::unexpected("cannot find the user's folders: " + folders.error());
    std::unique_ptr<GtkEngine> engine(new GtkEngine(std::move(*folders)));
    engine->application_ = std::move(application);
    g_signal_connect(engine->application_.get(), "activate", G_CALLBACK(on_started_again), nullptr);
    engine->context_ = create_web_context(engine->folders_);
    register_packaged_scheme(engine->context_, config.pages);
    register_bridge_scheme(engine->context_, &engine->route_);
    install_certificate_trust(engine->context_, main_window, main_web_view);
    install_downloads(engine->context_, main_web_view, main_window);
    set_default_icons(config.icons);
    running = engine.get();
    end_with_the_session();
    return engine;
}

std::vector<Rectangle> GtkEngine::monitors() const {
    std::vector<Rectangle> areas;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return areas;
    const int count = gdk_display_get_n_monitors(display);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry;
        gdk_monitor_get_geometry(monitor, &geometry);
        const Rectangle area{geometry.x, geometry.y, geometry.width, geometry.height};
        // The primary monitor first: it wins among equally near ones.
        if (monitor == primary) {
            areas.insert(areas.begin(), area);
        } else {
            areas.push_back(area);
        }
    }
    return areas;
}

void GtkEngine::run(const std::function<void()>& on_start) {
    auto* start = new std::function<void()>(on_start);
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        start, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    gtk_main();
}

void GtkEngine::quit() {
    gtk_main_quit();
}

std::expected<std::unique_ptr<EngineWindow>, std::string> GtkEngine::create_window(
    const EngineWindowSpec& spec, WindowHost& host, ViewDone done) {
    host_ = &host;
    auto window = ShellWindow::create(context_, spec, host);
    if (!window) return std::unexpected(window.error());
    // The view asks for its first page as it is made.
    if (done) done({});
    return std::unique_ptr<EngineWindow>(std::move(*window));
}

ShellWindow* GtkEngine::find_window(std::string_view label) const {
    return host_ ? static_cast<ShellWindow*>(host_->window(label)) : nullptr;
}

WebKitWebContext* web_context() {
    return running ? running->context() : nullptr;
}

GtkWindow* main_window() {
    const auto* window = running ? running->find_window(MAIN_WINDOW_LABEL) : nullptr;
    return window ? window->window() : nullptr;
}

WebKitWebView* main_web_view() {
    const auto* window = running ? running->find_window(MAIN_WINDOW_LABEL) : nullptr;
    return window ? window->view() : nullptr;
}

}  // namespace corvena::shell::webkitgtk

namespace corvena::shell {

std::expected<std::unique_ptr<Engine>, std::string> make_engine(const PackagedConfig& config) {
    auto engine = webkitgtk::GtkEngine::start(config);
    if (!engine) return std::unexpected(engine.error());
    return std::unique_ptr<Engine>(std::move(*engine));
}

}  // namespace corvena::shell
