#pragma once
// One top-level GTK window with its web view, placed as the window host planned and passing its
// events to the host.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shell/engine.hpp"

namespace corvena::shell::webkitgtk {

class ShellWindow final : public EngineWindow {
  public:
    // Creates and shows the window, its web view asking for `spec.url`.
    [[nodiscard]] static std::expected<std::unique_ptr<ShellWindow>, std::string> create(
        WebKitWebContext* context, const EngineWindowSpec& spec, WindowHost& host);

    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;
    ~ShellWindow() override;

    const std::string& label() const { return label_; }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

    std::optional<std::string> top_address() const override;
    void show_document(const std::string& html, const std::string& address) override;
    std::optional<WindowMetrics> metrics() const override;
    void present() override;
    WindowState state() const override;

  private:
    ShellWindow(std::string label, WindowHost& host);

    void place(const WindowPlacement& placement);
    bool maximized_or_fullscreen() const;
    void commit_pending_geometry();

    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_settled(gpointer self);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);

    std::string label_;
    WindowHost& host_;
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
    bool has_position_ = true;  // the platform tells windows their place
};

}  // namespace corvena::shell::webkitgtk
