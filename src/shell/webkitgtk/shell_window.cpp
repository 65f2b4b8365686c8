#include "shell/webkitgtk/shell_window.hpp"

#include <gdk/gdkwayland.h>

#include <utility>

#include "shell/webkitgtk/bridge_scheme.hpp"
#include "shell/webkitgtk/bridge_script.hpp"
#include "shell/webkitgtk/load_errors.hpp"
#include "shell/webkitgtk/web_view.hpp"
#include "shell/window_host.hpp"

namespace corvena::shell::webkitgtk {

ShellWindow::ShellWindow(std::string label, WindowHost& host)
    : label_(std::move(label)), host_(host) {}

ShellWindow::~ShellWindow() {
    if (settle_source_) g_source_remove(settle_source_);
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

std::expected<std::unique_ptr<ShellWindow>, std::string> ShellWindow::create(
    WebKitWebContext* context, const EngineWindowSpec& spec, WindowHost& host) {
    std::unique_ptr<ShellWindow> self(new ShellWindow(spec.label, host));
    self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (!self->window_) return std::unexpected("cannot create a window");
    self->view_ =
        create_web_view(context, bridge_script(spec.ready_answers), spec.initialization_script);
    if (!self->view_) return std::unexpected("cannot create a web view");
    set_window_label(self->view_, spec.label);
    report_load_failures(
        self->view_, [&host, label = spec.label](std::string_view address, LoadFailure failure) {
            return host.load_failed(label, address, failure);
        });

    GtkWindow* window = self->window_;
    gtk_window_set_title(window, spec.title.c_str());
    // The minimum is the content area's: on the web view, so that decorations drawn by the
    // window itself (Wayland) come on top of it.
    GdkGeometry limits{};
    limits.min_width = spec.min_size.width;
    limits.min_height = spec.min_size.height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_widget_set_size_request(GTK_WIDGET(self->view_), spec.min_size.width, spec.min_size.height);
    // Wayland tells a window nothing of its place: none is kept or given.
    self->has_position_ = !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->view_));
    self->place(spec.placement);

    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), self.get());
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), self.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());

    webkit_web_view_load_uri(self->view_, spec.url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    return self;
}

void ShellWindow::place(const WindowPlacement& placement) {
    normal_size_ = placement.size;
    gtk_window_set_default_size(window_, placement.size.width, placement.size.height);
    if (placement.position && has_position_) {
        normal_position_ = placement.position;
        gtk_window_move(window_, placement.position->x, placement.position->y);
    }
    gtk_window_set_decorated(window_, placement.decorated);
    if (placement.maximized) gtk_window_maximize(window_);
    if (placement.fullscreen) gtk_window_fullscreen(window_);
}

std::optional<std::string> ShellWindow::top_address() const {
    // The address that the view shows or is loading now: a top-level navigation away from a
    // packaged page counts from the moment it starts.
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    if (!uri) return std::nullopt;
    return std::string(uri);
}

void ShellWindow::show_document(const std::string& html, const std::string& address) {
    if (view_)
        webkit_web_view_load_alternate_html(view_, html.c_str(), address.c_str(), address.c_str());
}

void ShellWindow::present() {
    if (window_) gtk_window_present(window_);
}

WindowState ShellWindow::state() const {
    // A geometry that has not settled yet counts unless the window is maximised or full screen.
    const bool settling = pending_ && window_ && !maximized_or_fullscreen();
    std::optional<WindowPosition> position = settling ? pending_->second : normal_position_;
    if (!has_position_) position.reset();
    return {
        .size = settling ? pending_->first : normal_size_,
        .position = position,
        .maximized = maximized_,
        .visible = window_ && gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE,
        .decorated = !window_ || gtk_window_get_decorated(window_) != FALSE,
        .fullscreen = fullscreen_,
    };
}

std::optional<WindowMetrics> ShellWindow::metrics() const {
    GdkWindow* surface = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (!surface) return std::nullopt;
    const int scale = gdk_window_get_scale_factor(surface);
    WindowMetrics metrics;
    metrics.scale_factor = scale;
    int x = 0, y = 0;
    gdk_window_get_origin(surface, &x, &y);
    metrics.inner_x = x * scale;
    metrics.inner_y = y * scale;
    metrics.inner_width = gdk_window_get_width(surface) * scale;
    metrics.inner_height = gdk_window_get_height(surface) * scale;
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    metrics.outer_x = frame.x * scale;
    metrics.outer_y = frame.y * scale;
    metrics.outer_width = frame.width * scale;
    metrics.outer_height = frame.height * scale;
    return metrics;
}

bool ShellWindow::maximized_or_fullscreen() const {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    const auto state = surface ? gdk_window_get_state(surface) : GdkWindowState{};
    return (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
}

void ShellWindow::commit_pending_geometry() {
    if (pending_ && !maximized_or_fullscreen()) {
        normal_size_ = pending_->first;
        normal_position_ = pending_->second;
    }
    pending_.reset();
}

gboolean ShellWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<ShellWindow*>(data);
    if (self->maximized_or_fullscreen()) return FALSE;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(self->window_, &width, &height);
    gtk_window_get_position(self->window_, &x, &y);
    self->pending_.emplace(WindowSize{width, height}, WindowPosition{x, y});
    // A window manager may send the new geometry of a maximised window before its new state.
    if (!self->settle_source_) self->settle_source_ = g_timeout_add(250, on_settled, self);
    return FALSE;
}

gboolean ShellWindow::on_settled(gpointer data) {
    auto* self = static_cast<ShellWindow*>(data);
    self->settle_source_ = 0;
    self->commit_pending_geometry();
    return G_SOURCE_REMOVE;
}

gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<ShellWindow*>(data);
    self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (self->maximized_ || self->fullscreen_) self->pending_.reset();
    return FALSE;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<ShellWindow*>(data);
    self->commit_pending_geometry();
    self->host_.window_closing(self->label_);
    return FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<ShellWindow*>(data);
    self->host_.window_closing(self->label_);
    if (self->settle_source_) g_source_remove(std::exchange(self->settle_source_, 0));
    g_signal_handlers_disconnect_by_data(self->window_, self);
    self->window_ = nullptr;
    self->view_ = nullptr;
    self->host_.window_closed(self->label_);
}

}  // namespace corvena::shell::webkitgtk
