#include "shell/webview2/webview2_engine.hpp"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>

#include "os/error_text.hpp"
#include "os/win32/wide_text.hpp"
#include "shell/webview2/bridge_script.hpp"
#include "shell/webview2/monitors.hpp"
#include "shell/webview2/native_access.hpp"
#include "shell/webview2/runtime_missing.hpp"
#include "shell/webview2/shell_window.hpp"
#include "shell/window_host.hpp"

namespace corvena::shell::webview2 {
namespace {

WebView2Engine* running = nullptr;

// Posted to the thread when its message loop starts.
constexpr UINT kStartMessage = WM_APP + 1;

// The engine reads overrides from variables named WEBVIEW2_* (more arguments, another browser, a
// script debugger pipe...): they could open remote debugging or bypass the settings, so none is
// inherited. The administrator's policies in the registry are left alone.
void drop_engine_override_variables() {
    std::vector<std::wstring> names;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            const auto equals = text.find(L'=', 1);
            if (equals == std::wstring_view::npos) continue;
            std::wstring name(text.substr(0, equals));
            std::wstring upper = name;
            std::ranges::transform(upper, upper.begin(), [](wchar_t c) {
                return static_cast<wchar_t>(std::towupper(c));
            });
            if (upper.starts_with(L"WEBVIEW2_")) names.push_back(std::move(name));
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& name : names) ::SetEnvironmentVariableW(name.c_str(), nullptr);
}

// The app's window in this session that another start found, asked to come to the front: the
// running app may take the foreground, and the message tells it to.
void bring_forward(HWND window) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process) ::AllowSetForegroundWindow(process);
    if (const UINT message = ::RegisterWindowMessageW(BRING_FORWARD_MESSAGE)) {
        ::PostMessageW(window, message, 0, 0);
    }
}

std::string describe(HRESULT code) {
    return os::error_text(static_cast<int>(code));
}

}  // namespace

WebView2Engine::WebView2Engine(const PackagedConfig& config, os::AppFolders folders)
    : config_(config), folders_(std::move(folders)) {}

WebView2Engine::~WebView2Engine() {
    if (running == this) running = nullptr;
    if (com_initialized_) ::CoUninitialize();
    if (instance_) ::CloseHandle(instance_);
}

std::expected<std::unique_ptr<WebView2Engine>, std::string> WebView2Engine::start(
    const PackagedConfig& config) {
    drop_engine_override_variables();
    // One app per user session: the first start holds a named object of the session; a later one
    // brings the first one's window forward and ends.
    const std::wstring instance = L"Local\\" + os::to_wide(config.identifier) + L".instance";
    HANDLE held = ::CreateMutexW(nullptr, FALSE, instance.c_str());
    if (held && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(held);
        const std::wstring title = os::to_wide(config.product_name);
        if (HWND window = ::FindWindowW(WINDOW_CLASS, title.c_str())) bring_forward(window);
        return std::unexpected(std::string(ALREADY_RUNNING));
    }
    auto folders = os::app_folders(config.identifier);
    if (!folders) return std::unexpected("cannot find the user's folders: " + folders.error());
    // The engine's objects live in this thread's single-threaded apartment.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return std::unexpected("cannot initialise COM: " + describe(com));
    std::unique_ptr<WebView2Engine> engine(new WebView2Engine(config, std::move(*folders)));
    engine->com_initialized_ = true;
    engine->instance_ = held;
    running = engine.get();
    return engine;
}

std::vector<Rectangle> WebView2Engine::monitors() const {
    std::vector<Rectangle> areas;
    for (const auto& monitor : monitor_areas()) areas.push_back(monitor.logical);
    return areas;
}

void WebView2Engine::run(const std::function<void()>& on_start) {
    ::PostThreadMessageW(::GetCurrentThreadId(), kStartMessage, 0, 0);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!message.hwnd && message.message == kStartMessage) {
            if (on_start) on_start();
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void WebView2Engine::quit() {
    ::PostQuitMessage(0);
}

std::expected<std::unique_ptr<EngineWindow>, std::string> WebView2Engine::create_window(
    const EngineWindowSpec& spec, WindowHost& host, ViewDone done) {
    host_ = &host;
    auto window = ShellWindow::create(spec, host);
    if (!window) return std::unexpected(window.error());
    ShellWindow& shown = **window;
    const HWND parent = shown.window();
    // The engine answers through this thread's messages; the window works meanwhile. A window
    // closed before then takes its web view along, and `done` is not called.
    auto ready = [&shown, parent, done](std::expected<void, WebViewFailure> result) {
        if (!result) {
            if (means_runtime_missing(result.error().code)) show_runtime_missing(parent);
            if (done) done(std::unexpected(result.error().text));
            return;
        }
        shown.view_ready();
        if (done) done({});
    };
    auto web_view = WebView::create(
        parent,
        {
            .data_folder = folders_.data,
            .browser_arguments = std::wstring(BROWSER_ARGUMENTS),
            .scripts = {bridge_script(spec.ready_answers), spec.initialization_script},
            .start_address = spec.url,
            .pages = config_.pages,
            .packaged = PACKAGED_ORIGIN,
            .host = &host,
            .window_label = spec.label,
        },
        ready);
    if (!web_view) {
        ready(std::unexpected(web_view.error()));
    } else {
        shown.attach(std::move(*web_view));
    }
    return std::unique_ptr<EngineWindow>(std::move(*window));
}

ShellWindow* WebView2Engine::find_window(std::string_view label) const {
    return host_ ? static_cast<ShellWindow*>(host_->window(label)) : nullptr;
}

HWND main_window() {
    const auto* window = running ? running->find_window(MAIN_WINDOW_LABEL) : nullptr;
    return window ? window->window() : nullptr;
}

ICoreWebView2* main_web_view() {
    const auto* window = running ? running->find_window(MAIN_WINDOW_LABEL) : nullptr;
    return window && window->web_view() ? window->web_view()->core() : nullptr;
}

}  // namespace corvena::shell::webview2

namespace corvena::shell {

std::expected<std::unique_ptr<Engine>, std::string> make_engine(const PackagedConfig& config) {
    auto engine = webview2::WebView2Engine::start(config);
    if (!engine) return std::unexpected(engine.error());
    return std::unique_ptr<Engine>(std::move(*engine));
}

}  // namespace corvena::shell
