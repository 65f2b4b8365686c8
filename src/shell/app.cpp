/*
 * Puts the application together and runs it. The builder only records choices; build starts the
 * engine, then makes the optional keeper and the window host that uses both. run hands control to
 * the engine's loop, where the setup step runs, and saves the window states once the loop has
 * returned.
 */
#include "shell/app.hpp"

#include <cstdlib>
#include <iostream>
#include <utility>

#include "shell/engine.hpp"
#include "shell/window_host.hpp"
#include "shell/window_state_keeper.hpp"

namespace corvena::shell {

void end_failed_setup(std::string_view error) {
    std::cerr << "Failed to setup app: " << error << std::endl;
    // Ends at once, without running destructors or exit handlers, so the message is flushed before
    // it.
    std::_Exit(EXIT_FAILURE);
}

BuiltApp::BuiltApp(std::unique_ptr<Engine> engine, std::unique_ptr<WindowStateKeeper> keeper,
                   std::unique_ptr<WindowHost> host, SetupStep setup)
    : engine_(std::move(engine)),
      keeper_(std::move(keeper)),
      host_(std::move(host)),
      setup_(std::move(setup)) {}
BuiltApp::BuiltApp(BuiltApp&&) noexcept = default;
BuiltApp& BuiltApp::operator=(BuiltApp&&) noexcept = default;
// The host's windows go before the engine.
BuiltApp::~BuiltApp() {
    // The keeper goes after this body, so it outlives the host that was given a plain pointer to
    // it.
    host_.reset();
    engine_.reset();
}

int BuiltApp::run() {
    engine_->run([this] {
        // Calling an empty std::function would throw.
        if (!setup_) return;
        if (auto done = setup_(*host_); !done) end_failed_setup(done.error());
    });
    host_->save_states();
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
                                                       const EngineFactory& make) {
    auto engine = make(config);
    if (!engine) return std::unexpected(engine.error());
    std::unique_ptr<WindowStateKeeper> keeper;
    if (keeper_) {
        // Made only now because its file lies in the engine's settings folder.
        keeper = std::make_unique<WindowStateKeeper>((*engine)->settings_folder() /
                                                     WINDOW_STATE_FILE_NAME);
    }
    // The host gets a reference to the engine object itself, which stays in place when its owning
    // pointer moves below. Without a keeper it gets null.
    auto host = std::make_unique<WindowHost>(config, **engine, handler_, keeper.get());
    return BuiltApp(std::move(*engine), std::move(keeper), std::move(host), std::move(setup_));
}

}  // namespace corvena::shell
