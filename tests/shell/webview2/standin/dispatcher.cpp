/*
 * Runs queued tasks one at a time from the message loop of the thread that called
 * start_dispatcher. post() appends a task and posts one message; each message makes the window
 * procedure run the task then at the front. Messages are not tied to particular tasks, so drop()
 * can remove tasks and leave their messages behind. The queue has no lock, so its users must stay
 * on one thread.
 */
#include "dispatcher.hpp"

#include "log.hpp"

#include <deque>
#include <exception>
#include <utility>
#include <vector>

namespace corvena::standin {
namespace {

constexpr UINT run_task_message = WM_APP + 1;
constexpr wchar_t window_class[] = L"CorvenaWebView2StandinDispatcher";

struct Queued {
    const void* owner;
    Task task;
};

struct Dispatcher {
    HINSTANCE module = nullptr;
    HWND window = nullptr;
    std::deque<Queued> queue;
};

// Never destroyed: tasks may hold the app's objects, which must not be released at exit.
Dispatcher& dispatcher() {
    static Dispatcher* instance = new Dispatcher;
    return *instance;
}

void run_next() {
    auto& queue = dispatcher().queue;
    // After a drop there are more messages than tasks: of 3 posted with 1 dropped, the third
    // message finds the queue empty.
    if (queue.empty()) return;  // dropped
    // Taken off the queue before it runs, since the task may itself post, drop or pump messages.
    Task task = std::move(queue.front().task);
    queue.pop_front();
    // An exception must not leave through the window procedure into system code.
    try {
        task();
    } catch (const std::exception& error) {
        log({{"event", "internal_error"}, {"what", error.what()}});
    }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_task_message) {
        run_next();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void start_dispatcher(HINSTANCE module) {
    auto& d = dispatcher();
    if (d.window) return;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = window_procedure;
    type.hInstance = module;
    type.lpszClassName = window_class;
    RegisterClassExW(&type);
    d.module = module;
    d.window = CreateWindowExW(0, window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module,
                               nullptr);
    if (!d.window) log({{"event", "internal_error"}, {"what", "no dispatcher window"}});
}

void stop_dispatcher() {
    auto& d = dispatcher();
    // A window can be destroyed only by the thread that created it.
    if (!d.window || GetWindowThreadProcessId(d.window, nullptr) != GetCurrentThreadId()) return;
    DestroyWindow(d.window);
    // Works only once the class has no windows left, hence after DestroyWindow.
    UnregisterClassW(window_class, d.module);
    d.window = nullptr;
}

void post(const void* owner, Task task) {
    auto& d = dispatcher();
    d.queue.push_back({owner, std::move(task)});
    if (!PostMessageW(d.window, run_task_message, 0, 0)) {
        log({{"event", "internal_error"}, {"what", "PostMessage failed"}});
    }
}

void drop(const void* owner) {
    std::vector<Queued> dropped;
    auto& queue = dispatcher().queue;
    // Owners A, B, A with A dropped leave B; the remaining tasks keep their order.
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->owner == owner) {
            dropped.push_back(std::move(*it));
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    // Released here, after the queue is consistent again: releasing may call back into us.
    dropped.clear();
}

std::size_t pending_tasks() {
    return dispatcher().queue.size();
}

}  // namespace corvena::standin
