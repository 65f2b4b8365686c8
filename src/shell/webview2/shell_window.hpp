#pragma once
// One top-level Win32 window with its web view: sized in logical pixels for the window's own DPI,
// never smaller than its minimum, placed as the window host planned and passing its events to the
// host.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shell/engine.hpp"
#include "shell/webview2/web_view.hpp"
#include "shell/webview2/win32.hpp"

namespace corvena::shell::webview2 {

// The window class of the app's windows.
inline constexpr const wchar_t* WINDOW_CLASS = L"CorvenaShellWindow";
// Asks the app's window to come to the front: posted by a second start of the app.
inline constexpr const wchar_t* BRING_FORWARD_MESSAGE = L"CorvenaBringForward";

class ShellWindow final : public EngineWindow {
  public:
    // Creates and shows the window, without a web view yet.
    [[nodiscard]] static std::expected<std::unique_ptr<ShellWindow>, std::string> create(
        const EngineWindowSpec& spec, WindowHost& host);

    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;
    ~ShellWindow() override;

    const std::string& label() const { return label_; }
    HWND window() const { return window_; }
    WebView* web_view() const { return web_view_.get(); }
    // The web view being made for the window; it goes with the window.
    void attach(std::unique_ptr<WebView> web_view);
    // The web view has asked for its first page.
    void view_ready();

    std::optional<std::string> top_address() const override;
    void show_document(const std::string& html, const std::string& address) override;
    std::optional<WindowMetrics> metrics() const override;
    void present() override;
    WindowState state() const override;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    ShellWindow(const EngineWindowSpec& spec, WindowHost& host);

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    SIZE outer_size(const WindowSize& inner) const;
    void remember_normal_geometry();
    void place(const WindowPlacement& placement);
    void set_fullscreen(bool fullscreen);

    std::string label_;
    std::wstring title_;
    WindowSize min_size_;
    WindowHost& host_;
    HWND window_ = nullptr;
    std::unique_ptr<WebView> web_view_;
    // The geometry of the window when neither maximised, minimised nor full screen, in logical
    // pixels: the client area, and the frame's top-left corner.
    WindowSize normal_size_;
    std::optional<WindowPosition> normal_position_;
    bool fullscreen_ = false;
    bool decorated_ = true;
    LONG_PTR windowed_style_ = 0;
};

}  // namespace corvena::shell::webview2
