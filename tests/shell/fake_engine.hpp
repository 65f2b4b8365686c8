#pragma once
// An engine for the window host's tests: windows are records of what the host asked, and the
// test plays what the engine would pass to the host.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/engine.hpp"
#include "shell/window_host.hpp"

namespace corvena::testing {

using namespace corvena::shell;

struct FakeWindow final : EngineWindow {
    std::optional<std::string> address;
    WindowState saved_state{.size = WindowSize{640, 600}};
    std::vector<std::pair<std::string, std::string>> documents;  // html, address

    std::optional<std::string> top_address() const override { return address; }
    void show_document(const std::string& html, const std::string& at) override {
        documents.emplace_back(html, at);
    }
    std::optional<WindowMetrics> metrics() const override {
        return WindowMetrics{.inner_width = 1280, .inner_height = 820, .scale_factor = 2};
    }
    WindowState state() const override { return saved_state; }
    void present() override { ++presented; }
    int presented = 0;
};

class FakeEngine final : public Engine {
  public:
    explicit FakeEngine(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}

    std::filesystem::path settings_folder() const override { return folder_; }
    PackagedOrigin packaged_origin() const override { return {"desk", "app"}; }
    std::vector<Rectangle> monitors() const override { return monitor_areas; }

    std::expected<std::unique_ptr<EngineWindow>, std::string> create_window(
        const EngineWindowSpec& spec, WindowHost& host, ViewDone done) override {
        if (spec.label == "broken") return std::unexpected("no window for you");
        specs.push_back(spec);
        host_ = &host;
        auto window = std::make_unique<FakeWindow>();
        windows[spec.label] = window.get();
        if (spec.label == "no-view") {
            done(std::unexpected("no web view for you"));
        } else {
            done({});
        }
        return window;
    }

    // Runs `on_start`, then closes every window that is still open, as a user would.
    void run(const std::function<void()>& on_start) override {
        on_start();
        for (const auto& spec : specs) {
            if (!host_ || !host_->window(spec.label)) continue;
            host_->window_closing(spec.label);
            host_->window_closed(spec.label);
        }
    }
    void quit() override { ++quits; }

    std::vector<Rectangle> monitor_areas = {{0, 0, 1920, 1080}};
    std::vector<EngineWindowSpec> specs;
    std::map<std::string, FakeWindow*, std::less<>> windows;
    int quits = 0;

  private:
    std::filesystem::path folder_;
    WindowHost* host_ = nullptr;
};

}  // namespace corvena::testing
