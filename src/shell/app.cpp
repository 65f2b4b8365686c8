#include "shell/app.hpp"

#include <cstdlib>
#include <iostream>
#include <utility>

#include "shell/backend.hpp"
#include "shell/window_state_keeper.hpp"

namespace corvena::shell {

BuiltApp::BuiltApp(std::unique_ptr<Backend> backend, std::unique_ptr<WindowStateKeeper> keeper,
                   SetupStep setup)
    : backend_(std::move(backend)), keeper_(std::move(keeper)), setup_(std::move(setup)) {}
BuiltApp::BuiltApp(BuiltApp&&) noexcept = default;
BuiltApp& BuiltApp::operator=(BuiltApp&&) noexcept = default;
BuiltApp::~BuiltApp() = default;

int BuiltApp::run() {
    backend_->run([this] {
        if (!setup_) return;
        if (auto done = setup_(*backend_); !done) {
            std::cerr << "Failed to setup app: " << done.error() << std::endl;
            std::_Exit(EXIT_FAILURE);
        }
    });
    if (keeper_) {
        if (auto saved = keeper_->save(); !saved) {
            std::cerr << "could not save the window state: " << saved.error() << std::endl;
        }
    }
    return EXIT_SUCCESS;
}

AppBuilder& AppBuilder::window_state_keeper() {
    keeper_ = true;
    return *this;
}

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}

std::expected<BuiltApp, std::string> AppBuilder::build(const PackagedConfig& config,
                                                       const BackendFactory& make) {
    auto backend = make(config, handler_);
    if (!backend) return std::unexpected(backend.error());
    std::unique_ptr<WindowStateKeeper> keeper;
    if (keeper_) {
        keeper = std::make_unique<WindowStateKeeper>((*backend)->settings_folder() /
                                                     WINDOW_STATE_FILE_NAME);
        (*backend)->use_window_state_keeper(keeper.get());
    }
    return BuiltApp(std::move(*backend), std::move(keeper), std::move(setup_));
}

}  // namespace corvena::shell
