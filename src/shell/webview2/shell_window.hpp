#pragma once
// One top-level Win32 window with its web view: sized in logical pixels for the window's own DPI,
// never smaller than its minimum, restored from and recorded into the window-state keeper.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.hpp"
#include "shell/built_in_operations.hpp"
#include "shell/webview2/web_view.hpp"
#include "shell/webview2/win32.hpp"
#include "shell/window_state.hpp"

namespace corvena::shell {
class WindowStateKeeper;
}

namespace corvena::shell::webview2 {

class ShellWindow {
  public:
    using ClosedCallback = std::function<void(ShellWindow& window)>;

    // Creates and shows the window, without a web view yet; `keeper` may be null. `on_closed`
    // runs when the window has gone, after its state was recorded.
    [[nodiscard]] static std::expected<std::unique_ptr<ShellWindow>, std::string> create(
        const WindowConfig& config, WindowStateKeeper* keeper, ClosedCallback on_closed);

    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;
    ~ShellWindow();

    const std::string& label() const { return label_; }
    HWND window() const { return window_; }
    WebView* web_view() const { return web_view_.get(); }
    void attach(std::unique_ptr<WebView> web_view);

    std::optional<WindowMetrics> metrics() const;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    ShellWindow(const WindowConfig& config, WindowStateKeeper* keeper, ClosedCallback on_closed);

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    SIZE outer_size(const LogicalSize& inner) const;
    void remember_normal_geometry();
    void restore(const WindowState& saved);
    void set_fullscreen(bool fullscreen);
    WindowState current_state() const;

    std::string label_;
    std::wstring title_;
    LogicalSize min_inner_size_;
    WindowStateKeeper* keeper_;
    ClosedCallback on_closed_;
    HWND window_ = nullptr;
    std::unique_ptr<WebView> web_view_;
    // The geometry of the window when neither maximised, minimised nor full screen: the client
    // area in logical pixels, the frame's top-left corner in screen pixels.
    WindowSize normal_size_;
    std::optional<WindowPosition> normal_position_;
    bool fullscreen_ = false;
    bool decorated_ = true;
    LONG_PTR windowed_style_ = 0;
    bool recorded_ = false;
};

}  // namespace corvena::shell::webview2
