#include "shell/webkitgtk/shell_window.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/webkitgtk/load_errors.hpp"
#include "shell/webkitgtk/web_view.hpp"
#include "shell/window_placement.hpp"
#include "shell/window_state_keeper.hpp"

namespace corvena::shell::webkitgtk {
namespace {

std::vector<Rectangle> monitor_areas(GtkWindow* window) {
    std::vector<Rectangle> areas;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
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

}  // namespace

ShellWindow::ShellWindow(std::string label, WindowStateKeeper* keeper, ClosedCallback on_closed)
    : label_(std::move(label)), keeper_(keeper), on_closed_(std::move(on_closed)) {}

ShellWindow::~ShellWindow() {
    if (settle_source_) g_source_remove(settle_source_);
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

std::expected<std::unique_ptr<ShellWindow>, std::string> ShellWindow::create(
    WebKitWebContext* context, const WindowConfig& config, std::string_view bridge_script,
    WindowStateKeeper* keeper, ClosedCallback on_closed) {
    std::unique_ptr<ShellWindow> self(new ShellWindow(config.label, keeper, std::move(on_closed)));
    self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (!self->window_) return std::unexpected("cannot create a window");
    self->view_ = create_web_view(context, bridge_script, config.initialization_script);
    if (!self->view_) return std::unexpected("cannot create a web view");
    show_load_error_pages(self->view_);

    GtkWindow* window = self->window_;
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.inner_size.width, config.inner_size.height);
    GdkGeometry limits{};
    limits.min_width = config.min_inner_size.width;
    limits.min_height = config.min_inner_size.height;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->view_));
    self->normal_size_ = {config.inner_size.width, config.inner_size.height};

    if (keeper) {
        if (const auto saved = keeper->saved(config.label)) {
            self->restore(*saved, config.min_inner_size);
        }
    }
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), self.get());
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), self.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), self.get());
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());

    webkit_web_view_load_uri(self->view_, config.url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    return self;
}

void ShellWindow::restore(const WindowState& saved, const LogicalSize& min_size) {
    if (saved.size) {
        normal_size_ = {std::max(saved.size->width, min_size.width),
                        std::max(saved.size->height, min_size.height)};
        gtk_window_set_default_size(window_, normal_size_.width, normal_size_.height);
    }
    if (saved.position) {
        const auto monitors = monitor_areas(window_);
        normal_position_ = place_on_monitors(*saved.position, normal_size_, monitors);
        gtk_window_move(window_, normal_position_->x, normal_position_->y);
    }
    gtk_window_set_decorated(window_, saved.decorated);
    if (saved.maximized) gtk_window_maximize(window_);
    if (saved.fullscreen) gtk_window_fullscreen(window_);
    // A saved hidden state is kept in the file, but the window is shown all the same: a window
    // that never appears could not be closed, and the program would never end.
}

WindowState ShellWindow::current_state() const {
    return {
        .size = normal_size_,
        .position = normal_position_,
        .maximized = maximized_,
        .visible = gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE,
        .decorated = gtk_window_get_decorated(window_) != FALSE,
        .fullscreen = fullscreen_,
    };
}

std::optional<WindowMetrics> ShellWindow::metrics() const {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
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
    if (self->keeper_) self->keeper_->record(self->label_, self->current_state());
    self->recorded_ = true;
    return FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<ShellWindow*>(data);
    if (!self->recorded_ && self->keeper_) {
        self->keeper_->record(self->label_, self->current_state());
    }
    if (self->settle_source_) g_source_remove(std::exchange(self->settle_source_, 0));
    g_signal_handlers_disconnect_by_data(self->window_, self);
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (self->on_closed_) self->on_closed_(*self);
}

}  // namespace corvena::shell::webkitgtk
