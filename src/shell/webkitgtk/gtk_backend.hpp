#pragma once
// The shell's backend on GTK 3 and WebKitGTK.

#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "os/app_folders.hpp"
#include "shell/backend.hpp"
#include "shell/webkitgtk/bridge_scheme.hpp"
#include "shell/webkitgtk/packaged_scheme.hpp"
#include "shell/webkitgtk/shell_window.hpp"

namespace corvena::shell::webkitgtk {

class GtkBackend final : public Backend {
  public:
    [[nodiscard]] static std::expected<std::unique_ptr<GtkBackend>, std::string> start(
        const PackagedConfig& config, CommandHandler handler);
    ~GtkBackend() override;

    std::filesystem::path settings_folder() const override { return folders_.config; }
    PackagedOrigin packaged_origin() const override { return PACKAGED_ORIGIN; }
    void use_window_state_keeper(WindowStateKeeper* keeper) override { keeper_ = keeper; }
    void run(const std::function<void()>& on_start) override;
    [[nodiscard]] std::expected<void, std::string> create_window(
        const WindowConfig& config) override;

    WebKitWebContext* context() const { return context_; }
    const ShellWindow* find_window(std::string_view label) const;

  private:
    GtkBackend(const PackagedConfig& config, CommandHandler handler, os::AppFolders folders);
    BridgeCaller caller_of(WebKitWebView* view, std::optional<std::string> origin) const;
    void closed(ShellWindow& window);

    PackagedConfig config_;
    os::AppFolders folders_;
    BuiltInOperations built_in_;
    CommandHandler handler_;
    BridgeQueue queue_;
    BridgeRoute route_;
    WebKitWebContext* context_ = nullptr;
    WindowStateKeeper* keeper_ = nullptr;
    std::vector<std::unique_ptr<ShellWindow>> windows_;
    std::vector<std::unique_ptr<ShellWindow>> closed_windows_;
};

}  // namespace corvena::shell::webkitgtk
