/*
 * Plays the parsed scenario on a web view, one posted task a step. start_scenario_once posts step
 * 0; run_step logs a step, acts on the type of its Action and goes on through `next`, which posts
 * the following index. Steps that navigate or wait hand `next` on and the others call it at the
 * end, so each step must continue by exactly one of the two ways. The chain ends in post_step,
 * after the last step or once the session is closed.
 */
#include "scenario_runner.hpp"

#include "config.hpp"
#include "dispatcher.hpp"
#include "window_steps.hpp"

#include <cstddef>
#include <functional>
#include <variant>

namespace corvena::standin {
namespace {

// Joins several lambdas into one callable, so that std::visit picks the one for the step's type.
// An Action alternative without a lambda does not compile.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// Keeps a missing source apart from an empty one.
std::optional<std::wstring> wide_source(const std::optional<std::string>& source) {
    if (!source) return std::nullopt;
    return to_wide(*source);
}

// Declared ahead because post_step and run_step lead to each other.
void run_step(const ComPtr<WebView>& view, std::size_t index);

void post_step(const ComPtr<WebView>& view, std::size_t index) {
    // Tested before the index, so a scenario cut short by closing logs no scenario_end.
    if (view->session().closed) return;
    if (index >= config().scenario.steps.size()) {
        log({{"event", "scenario_end"}});
        return;
    }
    // The task holds its own reference to the view, which stays alive until the task is gone.
    post(view->tasks(), [view, index] { run_step(view, index); });
}

// Only logs; the callers still go on to the next step.
void step_error(const scenario::Step& step, const char* error) {
    log({{"event", "step_error"}, {"line", step.line}, {"text", step.text}, {"error", error}});
}

// Goes on once `path` exists, looking again between the app's own messages.
void wait_for_file(const ComPtr<WebView>& view, const scenario::Step& step, std::wstring path,
                   ULONGLONG deadline, std::function<void()> next) {
    // Returns without `next`, which ends the scenario.
    if (view->session().closed) return;
    // Anything at the path counts, a directory too.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return next();
    // The deadline is a fixed tick count passed on unchanged, so looking again does not extend it.
    if (GetTickCount64() > deadline) {
        step_error(step, "no such file within a minute");
        return next();
    }
    // Keeps the repeated posting from using a full processor core; this thread handles nothing
    // during these 10 ms.
    Sleep(10);
    // `step` is captured by reference into the configuration's list, so that list must not change
    // while a scenario runs.
    post(view->tasks(), [view, &step, path = std::move(path), deadline, next = std::move(next)] {
        wait_for_file(view, step, path, deadline, next);
    });
}

void run_step(const ComPtr<WebView>& view, std::size_t index) {
    const scenario::Step& step = config().scenario.steps[index];
    log({{"event", "step"}, {"line", step.line}, {"text", step.text}});
    // Goes through post_step and not straight to run_step: the closed session is noticed, and the
    // steps do not nest on the stack.
    const auto next = [view, index] { post_step(view, index + 1); };
    const HWND parent = view->session().parent;
    // Steps on the app's window need one.
    const auto with_window = [&](auto act) {
        // False for a null handle and for a window already destroyed, so a step after the window
        // has gone is logged as an error.
        if (IsWindow(parent)) {
            act();
        } else {
            step_error(step, "no parent window");
        }
    };
    // Looks the frame up when the step runs, so its number can only name a frame the view knows by
    // then.
    const auto with_frame = [&](int number, auto act) {
        if (Frame* frame = view->frame(number)) {
            act(*frame);
        } else {
            step_error(step, "no such frame");
        }
    };
    namespace s = scenario;
    std::visit(
        Overloaded{
            [&](const s::Message& m) {
                view->receive_message(wide_source(m.source), to_wide(m.json));
            },
            [&](const s::Navigate& n) { view->navigate_from_page(to_wide(n.uri), {}, next); },
            [&](const s::NavigationStarting& n) {
                // The navigation is told not to complete, yet it gets `next`, so the scenario can
                // go on while it is in flight.
                view->navigate_from_page(to_wide(n.uri),
                                         {.completes = false, .error = std::nullopt}, next);
            },
            [&](const s::NavigationFailed& n) {
                const auto status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(n.status);
                view->navigate_from_page(to_wide(n.uri), {.completes = true, .error = status},
                                         next);
            },
            [&](const s::Frame& f) { view->create_frame(to_wide(f.name)); },
            [&](const s::FrameMessage& m) {
                with_frame(m.frame, [&](Frame& frame) {
                    frame.receive_message(wide_source(m.source), to_wide(m.json));
                });
            },
            [&](const s::FrameDestroyed& d) {
                with_frame(d.frame, [](Frame& frame) { frame.destroy(); });
            },
            [&](const s::Request& r) {
                view->request(to_wide(r.uri),
                              static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(r.context));
            },
            [&](const s::NewWindow& n) { view->request_new_window(to_wide(n.uri)); },
            [&](const s::Window&) { with_window([&] { log(describe_window(parent)); }); },
            [&](const s::Resize& r) {
                with_window([&] { resize_window(parent, r.width, r.height); });
            },
            [&](const s::Move& m) { with_window([&] { move_window(parent, m.x, m.y); }); },
            [&](const s::Maximize&) { with_window([&] { ShowWindow(parent, SW_MAXIMIZE); }); },
            [&](const s::Restore&) { with_window([&] { ShowWindow(parent, SW_RESTORE); }); },
            [&](const s::Title& t) { view->change_title(to_wide(t.text)); },
            [&](const s::ServerDown& d) { view->set_server(to_wide(d.glob), false); },
            [&](const s::ServerUp& u) { view->set_server(to_wide(u.glob), true); },
            [&](const s::Reload&) { view->navigate_from_page(view->source(), {}, next); },
            [&](const s::WaitFile& w) {
                // The limit counts from the moment the step starts, in milliseconds.
                wait_for_file(view, step, to_wide(w.path), GetTickCount64() + 60000, next);
            },
            [&](const s::EndSession&) {
                with_window([&] {
                    // SendMessageW returns only when the window has answered, so the answer is
                    // known before WM_ENDSESSION is decided on.
                    const bool agreed =
                        SendMessageW(parent, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE;
                    log({{"event", "end_session"}, {"agreed", agreed}});
                    if (!agreed) return;
                    SendMessageW(parent, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
                    // Windows may end the process as soon as the message is answered.
                    log({{"event", "session_ended"}});
                    // Nothing after this runs, and DLLs get no detach call, so the log line has to
                    // be written before it.
                    TerminateProcess(GetCurrentProcess(), 0);
                });
            },
            [&](const s::Close&) { with_window([&] { PostMessageW(parent, WM_CLOSE, 0, 0); }); },
        },
        step.action);
    // A navigation goes on to the next step when it has ended.
    const bool navigates = std::holds_alternative<s::Navigate>(step.action) ||
                           std::holds_alternative<s::NavigationStarting>(step.action) ||
                           std::holds_alternative<s::NavigationFailed>(step.action) ||
                           std::holds_alternative<s::Reload>(step.action) ||
                           std::holds_alternative<s::WaitFile>(step.action);
    // The steps listed above were given `next` themselves. A new step that takes `next` must join
    // that list, or the following step would be posted twice.
    if (!navigates) next();
}

}  // namespace

// The flag is shared by all views, so a second view does not start a run of its own.
void start_scenario_once(const ComPtr<WebView>& view) {
    static bool started = false;
    if (started) return;
    started = true;
    post_step(view, 0);
}

}  // namespace corvena::standin
