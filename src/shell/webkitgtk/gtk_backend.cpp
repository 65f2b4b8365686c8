#include "shell/webkitgtk/gtk_backend.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "shell/ready_answers.hpp"
#include "shell/webkitgtk/bridge_script.hpp"
#include "shell/webkitgtk/certificate_trust.hpp"
#include "shell/webkitgtk/downloads.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/native_access.hpp"

namespace corvena::shell::webkitgtk {
namespace {

GtkBackend* running = nullptr;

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

WebKitWebContext* create_web_context(const os::AppFolders& folders) {
    const std::string data = folders.data.string();
    const std::string cache = folders.cache.string();
    // Sign-in cookies and local storage live here: the folder is the user's alone, also when an
    // earlier run left it open to others.
    g_mkdir_with_parents(data.c_str(), 0700);
    g_chmod(data.c_str(), 0700);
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

GtkBackend::GtkBackend(const PackagedConfig& config, CommandHandler handler, os::AppFolders folders)
    : config_(config),
      folders_(std::move(folders)),
      built_in_(config.product_name, config.version,
                [this](std::string_view label) {
                    const auto* window = find_window(label);
                    return window ? window->metrics() : std::nullopt;
                }),
      handler_(std::move(handler)),
      queue_(
          [this](const BridgeCaller& caller, const CommandCall& call, const CommandReply& reply) {
              answer_bridge_call(caller, call, reply, handler_, built_in_, PACKAGED_ORIGIN);
          }) {
    route_.caller = [this](WebKitWebView* view, std::optional<std::string> origin) {
        return caller_of(view, std::move(origin));
    };
    route_.queue = &queue_;
}

GtkBackend::~GtkBackend() {
    windows_.clear();
    closed_windows_.clear();
    if (running == this) running = nullptr;
    // The context stays: the engine may still use it while the process ends.
}

std::expected<std::unique_ptr<GtkBackend>, std::string> GtkBackend::start(
    const PackagedConfig& config, CommandHandler handler) {
    for (const char* variable : kInspectorVariables) g_unsetenv(variable);
    g_set_prgname(std::string(config.identifier).c_str());
    g_set_application_name(std::string(config.product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return std::unexpected(std::string("cannot open display") +
                               (display && *display ? std::string(": ") + display : ""));
    }
    auto folders = os::app_folders(config.identifier);
    if (!folders) return std::unexpected("cannot find the user's folders: " + folders.error());
    std::unique_ptr<GtkBackend> backend(
        new GtkBackend(config, std::move(handler), std::move(*folders)));
    backend->context_ = create_web_context(backend->folders_);
    register_packaged_scheme(backend->context_, config.pages);
    register_bridge_scheme(backend->context_, &backend->route_);
    install_certificate_trust(backend->context_, main_window, main_web_view);
    install_downloads(backend->context_, main_web_view, main_window);
    set_default_icons(config.icons);
    running = backend.get();
    return backend;
}

void GtkBackend::run(const std::function<void()>& on_start) {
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

std::expected<void, std::string> GtkBackend::create_window(const WindowConfig& config) {
    const auto bridge =
        bridge_script(ready_answers_expression(config_.ready_answers, PACKAGED_ORIGIN));
    auto window =
        ShellWindow::create(context_, config, bridge, keeper_,
                            [this](ShellWindow& closed_window) { closed(closed_window); });
    if (!window) return std::unexpected(window.error());
    windows_.push_back(std::move(*window));
    return {};
}

const ShellWindow* GtkBackend::find_window(std::string_view label) const {
    const auto found = std::ranges::find(windows_, label, &ShellWindow::label);
    return found == windows_.end() ? nullptr : found->get();
}

BridgeCaller GtkBackend::caller_of(WebKitWebView* view, std::optional<std::string> origin) const {
    BridgeCaller caller{.origin = std::move(origin)};
    // Views are only compared until found: a call may outlive the view that made it.
    const auto found = std::ranges::find(windows_, view, &ShellWindow::view);
    if (found == windows_.end()) return caller;
    caller.window_label = (*found)->label();
    // The address that the view shows or is loading now: a top-level navigation away from a
    // packaged page counts from the moment it starts.
    if (const char* uri = webkit_web_view_get_uri(view)) caller.top_address = uri;
    return caller;
}

void GtkBackend::closed(ShellWindow& window) {
    const auto found = std::ranges::find(windows_, &window, &std::unique_ptr<ShellWindow>::get);
    if (found != windows_.end()) {
        // Kept until the backend goes: the window's own signal handler is still running.
        closed_windows_.push_back(std::move(*found));
        windows_.erase(found);
    }
    if (windows_.empty()) gtk_main_quit();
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

std::expected<std::unique_ptr<Backend>, std::string> make_backend(const PackagedConfig& config,
                                                                  CommandHandler handler) {
    auto backend = webkitgtk::GtkBackend::start(config, std::move(handler));
    if (!backend) return std::unexpected(backend.error());
    return std::unique_ptr<Backend>(std::move(*backend));
}

}  // namespace corvena::shell
