#pragma once
// The shell's engine on Win32 and Microsoft Edge WebView2.

#include <memory>

#include "os/app_folders.hpp"
#include "shell/app.hpp"
#include "shell/engine.hpp"
#include "shell/webview2/win32.hpp"

namespace corvena::shell::webview2 {

class ShellWindow;

// Plain http at a host that never leaves the computer: a request that the engine did not
// intercept goes to the loopback address, not to the network.
inline constexpr PackagedOrigin PACKAGED_ORIGIN{"http", "app.localhost"};

// The engine arguments: the features msWebOOUI, msPdfOOUI and msSmartScreenProtection off, media
// without a user gesture.
inline constexpr std::wstring_view BROWSER_ARGUMENTS =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    L"--autoplay-policy=no-user-gesture-required";

class WebView2Engine final : public Engine {
  public:
    [[nodiscard]] static std::expected<std::unique_ptr<WebView2Engine>, std::string> start(
        const PackagedConfig& config);
    ~WebView2Engine() override;

    std::filesystem::path settings_folder() const override { return folders_.config; }
    PackagedOrigin packaged_origin() const override { return PACKAGED_ORIGIN; }
    std::vector<Rectangle> monitors() const override;
    [[nodiscard]] std::expected<std::unique_ptr<EngineWindow>, std::string> create_window(
        const EngineWindowSpec& spec, WindowHost& host, ViewDone done) override;
    void run(const std::function<void()>& on_start) override;
    void quit() override;

    // The open window labelled `label`.
    ShellWindow* find_window(std::string_view label) const;

  private:
    WebView2Engine(const PackagedConfig& config, os::AppFolders folders);

    PackagedConfig config_;
    os::AppFolders folders_;
    WindowHost* host_ = nullptr;  // of the windows made so far
    bool com_initialized_ = false;
    HANDLE instance_ = nullptr;  // the session's named object while this app runs
};

}  // namespace corvena::shell::webview2
