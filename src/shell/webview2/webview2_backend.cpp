#include "shell/webview2/webview2_backend.hpp"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>

#include "os/error_text.hpp"
#include "shell/ready_answers.hpp"
#include "shell/webview2/bridge_script.hpp"
#include "shell/webview2/native_access.hpp"
#include "shell/webview2/runtime_missing.hpp"

namespace corvena::shell::webview2 {
namespace {

WebView2Backend* running = nullptr;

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

std::string describe(HRESULT code) {
    return os::error_text(static_cast<int>(code));
}

}  // namespace

WebView2Backend::WebView2Backend(const PackagedConfig& config, CommandHandler handler,
                                 os::AppFolders folders)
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
          }) {}

WebView2Backend::~WebView2Backend() {
    windows_.clear();
    closed_windows_.clear();
    if (running == this) running = nullptr;
    if (com_initialized_) ::CoUninitialize();
}

std::expected<std::unique_ptr<WebView2Backend>, std::string> WebView2Backend::start(
    const PackagedConfig& config, CommandHandler handler) {
    drop_engine_override_variables();
    auto folders = os::app_folders(config.identifier);
    if (!folders) return std::unexpected("cannot find the user's folders: " + folders.error());
    // The engine's objects live in this thread's single-threaded apartment.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return std::unexpected("cannot initialise COM: " + describe(com));
    std::unique_ptr<WebView2Backend> backend(
        new WebView2Backend(config, std::move(handler), std::move(*folders)));
    backend->com_initialized_ = true;
    running = backend.get();
    return backend;
}

void WebView2Backend::run(const std::function<void()>& on_start) {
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

std::expected<void, std::string> WebView2Backend::create_window(const WindowConfig& config) {
    auto window = ShellWindow::create(
        config, keeper_, [this](ShellWindow& closed_window) { closed(closed_window); });
    if (!window) return std::unexpected(window.error());
    ShellWindow& shown = **window;
    windows_.push_back(std::move(*window));

    std::optional<std::expected<void, WebViewFailure>> outcome;
    auto web_view = WebView::create(
        shown.window(),
        {
            .data_folder = folders_.data,
            .browser_arguments = std::wstring(BROWSER_ARGUMENTS),
            .scripts = {bridge_script(
                            ready_answers_expression(config_.ready_answers, PACKAGED_ORIGIN)),
                        config.initialization_script},
            .start_address = config.url,
            .pages = config_.pages,
            .packaged = PACKAGED_ORIGIN,
            .queue = &queue_,
            .window_label = config.label,
        },
        [&outcome](std::expected<void, WebViewFailure> result) { outcome = std::move(result); });
    if (web_view) {
        // The engine answers through this thread's messages; the window works meanwhile.
        while (!outcome) {
            MSG message;
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            if (got <= 0) {
                if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
                return std::unexpected("the window was closed while its web view was created");
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    } else {
        outcome = std::unexpected(web_view.error());
    }
    if (!*outcome) {
        if (means_runtime_missing(outcome->error().code)) show_runtime_missing(shown.window());
        return std::unexpected(outcome->error().text);
    }
    shown.attach(std::move(*web_view));
    return {};
}

const ShellWindow* WebView2Backend::find_window(std::string_view label) const {
    const auto found = std::ranges::find(windows_, label, &ShellWindow::label);
    return found == windows_.end() ? nullptr : found->get();
}

void WebView2Backend::closed(ShellWindow& window) {
    const auto found = std::ranges::find(windows_, &window, &std::unique_ptr<ShellWindow>::get);
    if (found != windows_.end()) {
        // Kept until the backend goes: the window's own procedure is still running.
        closed_windows_.push_back(std::move(*found));
        windows_.erase(found);
    }
    if (windows_.empty()) ::PostQuitMessage(0);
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

std::expected<std::unique_ptr<Backend>, std::string> make_backend(const PackagedConfig& config,
                                                                  CommandHandler handler) {
    auto backend = webview2::WebView2Backend::start(config, std::move(handler));
    if (!backend) return std::unexpected(backend.error());
    return std::unique_ptr<Backend>(std::move(*backend));
}

}  // namespace corvena::shell
