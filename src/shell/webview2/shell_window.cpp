/*
 * Runs one top-level window and keeps its web view fitted to the client area. The window's user
 * data points back to the ShellWindow; procedure uses it to pass messages to handle, which resizes
 * the view, records geometry and tells the host about closing. Sizes and positions are remembered
 * in logical pixels and turned into physical ones at the DPI in force when they are applied. The
 * user data and window_ are cleared when the window goes, so that neither side reaches for the
 * other afterwards.
 */
#include "shell/webview2/shell_window.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "os/error_text.hpp"
#include "os/win32/wide_text.hpp"
#include "shell/webview2/monitors.hpp"
#include "shell/window_host.hpp"

namespace corvena::shell::webview2 {
namespace {

constexpr int kApplicationIcon = 32512;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// The same bits as WS_OVERLAPPEDWINDOW, since WS_OVERLAPPED is zero; clearing them leaves no
// frame, caption or caption buttons.
constexpr DWORD kDecorations =
    WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The class is shared by the windows of the process and registered once. The flag is set only on
// success, so a later window tries again after a failure.
std::expected<void, std::string> register_window_class() {
    static bool registered = false;
    if (registered) return {};
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &ShellWindow::procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kApplicationIcon));
    window_class.hIconSm = window_class.hIcon;
    window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A system colour can stand in for a brush here if one is added to its index.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = WINDOW_CLASS;
    if (!::RegisterClassExW(&window_class)) {
        return std::unexpected("cannot register the window class: " + os::last_error_text());
    }
    registered = true;
    return {};
}

}  // namespace

ShellWindow::ShellWindow(const EngineWindowSpec& spec, WindowHost& host)
    : label_(spec.label),
      title_(os::to_wide(spec.title)),
      min_size_(spec.min_size),
      host_(host),
      normal_size_(spec.placement.size) {}

// The view goes first, while its parent window still exists. Clearing the user data before
// DestroyWindow sends WM_DESTROY to the default procedure, so the host gets no closing calls from
// here. After a WM_DESTROY that handle has seen, window_ is already null and nothing is destroyed
// twice.
ShellWindow::~ShellWindow() {
    web_view_.reset();
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(std::exchange(window_, nullptr));
    }
}

std::expected<std::unique_ptr<ShellWindow>, std::string> ShellWindow::create(
    const EngineWindowSpec& spec, WindowHost& host) {
    if (auto registered = register_window_class(); !registered) {
        return std::unexpected(registered.error());
    }
    std::unique_ptr<ShellWindow> self(new ShellWindow(spec, host));
    // Created hidden at a place of the system's choosing, then sized for its own DPI.
    HWND window = ::CreateWindowExW(0, WINDOW_CLASS, self->title_.c_str(), kStyle, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    if (!window) return std::unexpected("cannot create a window: " + os::last_error_text());
    // Messages sent during CreateWindowExW find no user data and take the default path, so handle
    // never runs before window_ is set.
    self->window_ = window;
    // Read back from the window, as the system may add bits to kStyle. The window is still hidden,
    // so WS_VISIBLE is not among them and set_fullscreen has to add it.
    self->windowed_style_ = ::GetWindowLongPtrW(window, GWL_STYLE);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));

    self->place(spec.placement);
    // Recorded before the window is maximised or made full screen, so that state() has a normal
    // size and position even if the window is never restored.
    self->remember_normal_geometry();
    ::ShowWindow(window, spec.placement.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    if (spec.placement.fullscreen) self->set_fullscreen(true);
    ::UpdateWindow(window);
    return self;
}

// Needs a view that is not null, since it is resized at once.
void ShellWindow::attach(std::unique_ptr<WebView> web_view) {
    web_view_ = std::move(web_view);
    RECT client{};
    ::GetClientRect(window_, &client);
    web_view_->resize(client);
}

void ShellWindow::view_ready() {
    if (!web_view_) return;
    RECT client{};
    ::GetClientRect(window_, &client);
    web_view_->resize(client);
    // Focus is taken only if the window is in front, so a slow start does not pull the keyboard
    // from another program.
    if (::GetForegroundWindow() == window_) web_view_->focus();
}

std::optional<std::string> ShellWindow::top_address() const {
    return web_view_ ? web_view_->top_address() : std::nullopt;
}

void ShellWindow::show_document(const std::string& html, const std::string& address) {
    if (web_view_) web_view_->show_document(html, address);
}

// Gives the physical size of the whole window for a logical client size: 800 by 600 at 144 DPI is
// a client area of 1200 by 900, plus the frame. The style is read from the window, so a style
// change must come before this call. The adjusted rectangle has its left and top moved outwards,
// hence the differences.
SIZE ShellWindow::outer_size(const WindowSize& inner) const {
    const UINT dpi = ::GetDpiForWindow(window_);
    RECT frame{0, 0, to_physical(inner.width, dpi), to_physical(inner.height, dpi)};
    ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)),
                               FALSE, 0, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void ShellWindow::remember_normal_geometry() {
    // Maximised, minimised and full-screen bounds must not replace the normal ones, which are what
    // gets saved.
    if (fullscreen_ || ::IsZoomed(window_) || ::IsIconic(window_)) return;
    RECT frame{}, client{};
    if (!::GetWindowRect(window_, &frame) || !::GetClientRect(window_, &client)) return;
    const UINT dpi = ::GetDpiForWindow(window_);
    normal_position_ = logical_point({frame.left, frame.top}, dpi);
    normal_size_ = {to_logical(client.right - client.left, dpi),
                    to_logical(client.bottom - client.top, dpi)};
}

void ShellWindow::place(const WindowPlacement& placement) {
    if (!placement.decorated) {
        decorated_ = false;
        windowed_style_ &= ~static_cast<LONG_PTR>(kDecorations);
        windowed_style_ |= WS_POPUP;
        ::SetWindowLongPtrW(window_, GWL_STYLE, windowed_style_);
    }
    // Windows keeps the old frame after a style change until SWP_FRAMECHANGED makes it work the
    // frame out again.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
    POINT at{0, 0};
    if (placement.position) {
        at = physical_point(*placement.position);
        // Moved first, so that the size is taken at the DPI of the monitor it lands on.
        ::SetWindowPos(window_, nullptr, at.x, at.y, 0, 0, flags | SWP_NOSIZE);
    } else {
        // No position was planned: the system's choice stands and the zeros in at are ignored.
        flags |= SWP_NOMOVE;
    }
    const SIZE outer = outer_size(placement.size);
    ::SetWindowPos(window_, nullptr, at.x, at.y, outer.cx, outer.cy, flags);
}

void ShellWindow::set_fullscreen(bool fullscreen) {
    if (fullscreen == fullscreen_) return;
    if (fullscreen) {
        // Must run before the flag is set, as it does nothing in full screen. Once the flag is
        // set, the size and move messages caused below leave the remembered geometry alone.
        remember_normal_geometry();
        fullscreen_ = true;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info);
        ::SetWindowLongPtrW(
            window_, GWL_STYLE,
            (windowed_style_ & ~static_cast<LONG_PTR>(kDecorations)) | WS_POPUP | WS_VISIBLE);
        // The whole monitor, taskbar included, rather than its work area.
        const RECT& area = info.rcMonitor;
        ::SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                       area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        fullscreen_ = false;
        ::SetWindowLongPtrW(window_, GWL_STYLE, windowed_style_ | WS_VISIBLE);
        const SIZE outer = outer_size(normal_size_);
        const POINT position = physical_point(normal_position_.value_or(WindowPosition{}));
        ::SetWindowPos(window_, nullptr, position.x, position.y, outer.cx, outer.cy,
                       SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
}

void ShellWindow::present() {
    if (!window_) return;
    if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
    ::SetForegroundWindow(window_);
}

// Size and position are the remembered normal ones even while the window is maximised or full
// screen. They outlive the window itself; once it is gone, maximised and visible read false.
WindowState ShellWindow::state() const {
    return {
        .size = normal_size_,
        .position = normal_position_,
        .maximized = window_ && ::IsZoomed(window_) != FALSE,
        .visible = window_ && ::IsWindowVisible(window_) != FALSE,
        .decorated = decorated_,
        .fullscreen = fullscreen_,
    };
}

// Physical pixels, unlike state(), with the scale beside them: 144 DPI gives 1.5. The inner
// position is the client area's corner on the screen, the outer one the frame's. Empty once the
// window is gone.
std::optional<WindowMetrics> ShellWindow::metrics() const {
    RECT client{}, frame{};
    if (!window_ || !::GetClientRect(window_, &client) || !::GetWindowRect(window_, &frame)) {
        return std::nullopt;
    }
    POINT origin{0, 0};
    ::ClientToScreen(window_, &origin);
    WindowMetrics metrics;
    metrics.scale_factor =
        static_cast<double>(::GetDpiForWindow(window_)) / USER_DEFAULT_SCREEN_DPI;
    metrics.inner_x = origin.x;
    metrics.inner_y = origin.y;
    metrics.inner_width = client.right - client.left;
    metrics.inner_height = client.bottom - client.top;
    metrics.outer_x = frame.left;
    metrics.outer_y = frame.top;
    metrics.outer_width = frame.right - frame.left;
    metrics.outer_height = frame.bottom - frame.top;
    return metrics;
}

LRESULT CALLBACK ShellWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<ShellWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT ShellWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    static const UINT bring_forward = ::RegisterWindowMessageW(BRING_FORWARD_MESSAGE);
    // The number is assigned at run time, so it cannot be a case label. It is zero if registration
    // failed, and the second test then keeps WM_NULL, also zero, from matching.
    if (message == bring_forward && bring_forward != 0) {
        host_.started_again();
        return 0;
    }
    switch (message) {
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            // The limit applies to the whole window, so the frame is added to the minimum client
            // size at the current DPI.
            const SIZE minimum = outer_size(min_size_);
            limits->ptMinTrackSize = {minimum.cx, minimum.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // The system's suggestion keeps the logical size on the new monitor.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            // A minimised window has an empty client area; the view keeps its last size instead.
            if (web_view_ && wparam != SIZE_MINIMIZED) {
                RECT client{};
                ::GetClientRect(window_, &client);
                web_view_->resize(client);
            }
            if (wparam == SIZE_RESTORED) remember_normal_geometry();
            return 0;
        case WM_MOVE:
            remember_normal_geometry();
            if (web_view_) web_view_->parent_moved();
            return 0;
        case WM_SETFOCUS:
            if (web_view_) web_view_->focus();
            return 0;
        case WM_SETTEXT:
            // The title is the product's, whatever sets another.
            if (lparam && title_ != reinterpret_cast<const wchar_t*>(lparam)) return FALSE;
            break;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The process may end as soon as this returns: the state is saved now.
            if (wparam) host_.end_session();
            return 0;
        case WM_CLOSE:
            // Told now, while the window is still on the screen and state() can report it as
            // visible. DestroyWindow then sends WM_DESTROY before it returns, so on this path the
            // host hears window_closing twice for the same label.
            host_.window_closing(label_);
            ::DestroyWindow(window_);
            return 0;
        case WM_DESTROY: {
            // Covers a window destroyed without WM_CLOSE.
            host_.window_closing(label_);
            web_view_.reset();
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            // Comes last: the view, the user data and window_ are already cleared, and no member
            // is touched after it.
            host_.window_closed(label_);
            return 0;
        }
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace corvena::shell::webview2
