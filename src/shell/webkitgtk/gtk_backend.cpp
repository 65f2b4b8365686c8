#include "shell/webkitgtk/gtk_backend.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "shell/webkitgtk/bridge_script.hpp"
#include "shell/webkitgtk/certificate_trust.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/native_access.hpp"

namespace corvena::shell::webkitgtk {
namespace {

GtkBackend* running = nullptr;

// A remote inspector opened through these would bypass the developer-tools setting.
constexpr const char* kInspectorVariables[] = {"WEBKIT_INSPECTOR_SERVER",
                                               "WEBKIT_INSPECTOR_HTTP_SERVER"};

UserFolders folders_for(std::string_view identifier) {
    return user_folders(identifier, [](const char* name) -> const char* {
        const char* value = g_getenv(name);
        if (!value && std::string_view(name) == "HOME") return g_get_home_dir();
        return value;
    });
}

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

WebKitWebContext* create_web_context(const UserFolders& folders) {
    const std::string data = folders.data.string();
    const std::string cache = folders.cache.string();
    GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    WebKitWebContext* context =
        webkit_web_context_new_with_website_data_manager(data_manager.get());
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    return context;
}

}  // namespace

GtkBackend::GtkBackend(const PackagedConfig& config, CommandHandler handler, UserFolders folders)
    : config_(config),
      folders_(std::move(folders)),
      built_in_(config.product_name, config.version, [this](std::string_view label) {
          const auto* window = find_window(label);
          return window ? window->metrics() : std::nullopt;
      }) {
    route_.handler = std::move(handler);
    route_.built_in = &built_in_;
    route_.window_label = [this](WebKitWebView* view) { return label_of(view); };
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
    std::unique_ptr<GtkBackend> backend(
        new GtkBackend(config, std::move(handler), folders_for(config.identifier)));
    backend->context_ = create_web_context(backend->folders_);
    register_packaged_scheme(backend->context_, config.pages);
    register_bridge_scheme(backend->context_, &backend->route_);
    install_certificate_trust(backend->context_, main_window);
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
    auto window =
        ShellWindow::create(context_, config, bridge_script(), keeper_,
                            [this](ShellWindow& closed_window) { closed(closed_window); });
    if (!window) return std::unexpected(window.error());
    windows_.push_back(std::move(*window));
    return {};
}

const ShellWindow* GtkBackend::find_window(std::string_view label) const {
    const auto found = std::ranges::find(windows_, label, &ShellWindow::label);
    return found == windows_.end() ? nullptr : found->get();
}

std::string GtkBackend::label_of(WebKitWebView* view) const {
    const auto found = std::ranges::find(windows_, view, &ShellWindow::view);
    return found == windows_.end() ? std::string() : (*found)->label();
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
    const auto* window = running ? running->find_window("main") : nullptr;
    return window ? window->window() : nullptr;
}

WebKitWebView* main_web_view() {
    const auto* window = running ? running->find_window("main") : nullptr;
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
