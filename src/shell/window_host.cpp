/*
 * Turns engine events into decisions about the app's windows, held by label in windows_ while open
 * and in closed_ afterwards. create_window adds a window, window_closing records its state, and
 * window_closed retires it and quits the engine after the last one. A bridge call is judged by
 * what caller_of tells of its sender, has its body read, then waits in queue_ with a function that
 * asks caller_of again. Recorded states stay in the keeper until save_states, which end_session
 * calls itself.
 */
#include "shell/window_host.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "core/json_writer.hpp"
#include "shell/ready_answers.hpp"
#include "shell/window_state_keeper.hpp"

namespace corvena::shell {

// The order of the members matters: packaged_ is declared before ready_answers_ and queue_, whose
// initialisers read it. The function given to the built-in operations reads windows_, which is
// constructed after queue_, so it must not be called before the constructor is done.
WindowHost::WindowHost(const PackagedConfig& config, Engine& engine, CommandHandler handler,
                       WindowStateKeeper* keeper)
    : config_(config),
      engine_(engine),
      keeper_(keeper),
      packaged_(engine.packaged_origin()),
      ready_answers_(ready_answers_expression(config.ready_answers, packaged_)),
      queue_(std::move(handler),
             BuiltInOperations(config.product_name, config.version,
                               [this](std::string_view label) {
                                   const auto* shown = window(label);
                                   return shown ? shown->metrics() : std::nullopt;
                               }),
             packaged_) {}

// Engine windows go before the engine that made them.
WindowHost::~WindowHost() {
    windows_.clear();
    closed_.clear();
}

std::expected<void, std::string> WindowHost::create_window(const WindowConfig& config) {
    // Only open windows are searched, so a label is free again once window_closed has run.
    if (find(config.label)) return std::unexpected("a window named " + config.label + " is open");
    const WindowSize min_size{config.min_inner_size.width, config.min_inner_size.height};
    const auto saved = keeper_ ? keeper_->saved(config.label) : std::nullopt;
    const auto monitors = engine_.monitors();
    const EngineWindowSpec spec{
        .label = config.label,
        .title = config.title,
        .url = config.url,
        .min_size = min_size,
        .placement = plan_restore(saved, {config.inner_size.width, config.inner_size.height},
                                  min_size, monitors),
        .ready_answers = ready_answers_,
        .initialization_script = config.initialization_script,
    };
    auto made = engine_.create_window(spec, *this, [](std::expected<void, std::string> done) {
        if (!done) end_failed_setup(done.error());
    });
    if (!made) return std::unexpected(made.error());
    // The label can be found only from here on: an event passed in while the engine is still
    // making the window finds none.
    windows_.push_back(std::make_unique<Window>(Window{config.label, std::move(*made)}));
    return {};
}

WindowHost::Window* WindowHost::find(std::string_view label) const {
    const auto found = std::ranges::find(windows_, label, &Window::label);
    return found == windows_.end() ? nullptr : found->get();
}

EngineWindow* WindowHost::window(std::string_view label) const {
    const auto* found = find(label);
    return found ? found->engine_window.get() : nullptr;
}

// Describes the sender as it is at this moment, so two calls with one source can differ. The
// origin is left out once still_there says no; the label and top address are left out once the
// window is no longer open.
BridgeCaller WindowHost::caller_of(const CallSource& source) const {
    BridgeCaller caller;
    if (!source.still_there || source.still_there()) caller.origin = source.origin;
    if (const auto* shown = window(source.window_label)) {
        caller.window_label = source.window_label;
        caller.top_address = shown->top_address();
    }
    return caller;
}

void WindowHost::bridge_call(const CallSource& source, std::string command,
                             const ReadCallBody& read_body, CommandReply::Sink answer) {
    if (auto refusal = bridge_refusal(caller_of(source), command, packaged_)) {
        answer(false, json::quote(*refusal));
        return;
    }
    auto call = read_body(MAX_BRIDGE_BODY);
    if (!call) {
        answer(false, json::quote(body_too_large_text(command)));
        return;
    }
    // The name that was admitted and the origin the engine reported overwrite whatever read_body
    // put there. The move comes this late because the refusal above still needs the name.
    call->command = std::move(command);
    call->origin = source.origin.value_or("");
    // The host outlives its queue, which asks only while it serves.
    queue_.submit(std::move(*call), std::move(answer),
                  [this, source] { return caller_of(source); });
}

bool WindowHost::load_failed(std::string_view label, std::string_view address,
                             LoadFailure failure) {
    auto* shown = window(label);
    if (!shown || !shows_load_error_page(address, packaged_)) return false;
    const std::string html = load_error_page({.address = address,
                                              .failure = failure,
                                              .product_name = config_.product_name,
                                              .brand_color = config_.brand_color},
                                             packaged_);
    shown->show_document(html, std::string(address));
    return true;
}

void WindowHost::window_closing(std::string_view label) {
    auto* closing = find(label);
    // The flag is set on the first call, so window_closed, which calls this again, does not ask a
    // window that has gone for its state.
    if (!closing || std::exchange(closing->recorded, true)) return;
    if (keeper_) keeper_->record(closing->label, closing->engine_window->state());
}

void WindowHost::window_closed(std::string_view label) {
    window_closing(label);
    const auto found = std::ranges::find(windows_, label, &Window::label);
    // A second report for the same label ends here, before it could quit the engine again.
    if (found == windows_.end()) return;
    closed_.push_back(std::move(*found));
    windows_.erase(found);
    if (windows_.empty()) engine_.quit();
}

void WindowHost::started_again() {
    if (auto* main = window(MAIN_WINDOW_LABEL)) main->present();
}

void WindowHost::save_states() {
    if (!keeper_) return;
    if (auto saved = keeper_->save(); !saved) {
        std::cerr << "could not save the window state: " << saved.error() << std::endl;
    }
}

void WindowHost::end_session() {
    // window_closing leaves windows_ unchanged, so the loop may call it; a window already recorded
    // keeps its earlier state.
    for (const auto& open : windows_) window_closing(open->label);
    save_states();
    engine_.quit();
}

}  // namespace corvena::shell
