#pragma once
// The shell's engine on GTK 3 and WebKitGTK.

#include <webkit2/webkit2.h>

#include <memory>

#include "os/app_folders.hpp"
#include "shell/app.hpp"
#include "shell/engine.hpp"
#include "shell/webkitgtk/bridge_scheme.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/packaged_scheme.hpp"

namespace corvena::shell::webkitgtk {

class ShellWindow;

class GtkEngine final : public Engine {
  public:
    [[nodiscard]] static std::expected<std::unique_ptr<GtkEngine>, std::string> start(
        const PackagedConfig& config);
    ~GtkEngine() override;

    std::filesystem::path settings_folder() const override { return folders_.config; }
    PackagedOrigin packaged_origin() const override { return PACKAGED_ORIGIN; }
    std::vector<Rectangle> monitors() const override;
    [[nodiscard]] std::expected<std::unique_ptr<EngineWindow>, std::string> create_window(
        const EngineWindowSpec& spec, WindowHost& host, ViewDone done) override;
    void run(const std::function<void()>& on_start) override;
    void quit() override;

    WebKitWebContext* context() const { return context_; }
    WindowHost* host() const { return host_; }
    // The open window labelled `label`.
    ShellWindow* find_window(std::string_view label) const;

  private:
    explicit GtkEngine(os::AppFolders folders);

    os::AppFolders folders_;
    BridgeRoute route_;
    WebKitWebContext* context_ = nullptr;
    WindowHost* host_ = nullptr;            // of the windows made so far
    GObjectPtr<GApplication> application_;  // the app's name on the session bus
};

}  // namespace corvena::shell::webkitgtk
