#pragma once
// One top-level window with its web view, restored from and recorded into the window-state
// keeper.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.hpp"
#include "shell/built_in_operations.hpp"
#include "shell/window_state.hpp"

namespace corvena::shell {
class WindowStateKeeper;
}

namespace corvena::shell::webkitgtk {

class ShellWindow {
  public:
    using ClosedCallback = std::function<void(ShellWindow& window)>;

    // Creates and shows the window; `keeper` may be null. `on_closed` runs when the window has
    // gone, after its state was recorded.
    [[nodiscard]] static std::expected<std::unique_ptr<ShellWindow>, std::string> create(
        WebKitWebContext* context, const WindowConfig& config, std::string_view bridge_script,
        WindowStateKeeper* keeper, ClosedCallback on_closed);

    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;
    ~ShellWindow();

    const std::string& label() const { return label_; }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

    std::optional<WindowMetrics> metrics() const;

  private:
    ShellWindow(std::string label, WindowStateKeeper* keeper, ClosedCallback on_closed);

    void restore(const WindowState& saved, const LogicalSize& min_size);
    WindowState current_state() const;

    bool maximized_or_fullscreen() const;
    void commit_pending_geometry();

    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_settled(gpointer self);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);

    std::string label_;
    WindowStateKeeper* keeper_;
    ClosedCallback on_closed_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // The geometry of the window when neither maximised nor full screen.
    WindowSize normal_size_;
    std::optional<WindowPosition> normal_position_;
    // The geometry of the last configure event, taken as normal once the window manager has had
    // time to report a maximised or full-screen state that came with it.
    std::optional<std::pair<WindowSize, WindowPosition>> pending_;
    guint settle_source_ = 0;
    bool maximized_ = false;
    bool fullscreen_ = false;
    bool recorded_ = false;
};

}  // namespace corvena::shell::webkitgtk
