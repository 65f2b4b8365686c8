#pragma once
// The shell's backend on Win32 and Microsoft Edge WebView2.

#include <memory>
#include <vector>

#include "os/app_folders.hpp"
#include "shell/backend.hpp"
#include "shell/webview2/shell_window.hpp"

namespace corvena::shell::webview2 {

// Plain http at a host that never leaves the computer: a request that the engine did not
// intercept goes to the loopback address, not to the network.
inline constexpr PackagedOrigin PACKAGED_ORIGIN{"http", "app.localhost"};

// The engine arguments: the features msWebOOUI, msPdfOOUI and msSmartScreenProtection off, media
// without a user gesture.
inline constexpr std::wstring_view BROWSER_ARGUMENTS =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    L"--autoplay-policy=no-user-gesture-required";

class WebView2Backend final : public Backend {
  public:
    [[nodiscard]] static std::expected<std::unique_ptr<WebView2Backend>, std::string> start(
        const PackagedConfig& config, CommandHandler handler);
    ~WebView2Backend() override;

    std::filesystem::path settings_folder() const override { return folders_.config; }
    PackagedOrigin packaged_origin() const override { return PACKAGED_ORIGIN; }
    void use_window_state_keeper(WindowStateKeeper* keeper) override { keeper_ = keeper; }
    void run(const std::function<void()>& on_start) override;
    [[nodiscard]] std::expected<void, std::string> create_window(
        const WindowConfig& config) override;

    const ShellWindow* find_window(std::string_view label) const;

  private:
    WebView2Backend(const PackagedConfig& config, CommandHandler handler, os::AppFolders folders);
    void closed(ShellWindow& window);

    PackagedConfig config_;
    os::AppFolders folders_;
    BuiltInOperations built_in_;
    CommandHandler handler_;
    BridgeQueue queue_;
    WindowStateKeeper* keeper_ = nullptr;
    std::vector<std::unique_ptr<ShellWindow>> windows_;
    std::vector<std::unique_ptr<ShellWindow>> closed_windows_;
    bool com_initialized_ = false;
};

}  // namespace corvena::shell::webview2
