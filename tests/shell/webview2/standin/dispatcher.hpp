#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>

// Everything the engine raises runs later, from the owner thread's message loop: a message-only
// window receives one posted message per task and runs one task for each.
namespace corvena::standin {

using Task = std::function<void()>;

// Creates the window on the calling thread (once).
void start_dispatcher(HINSTANCE module);
// Destroys the window when the loader is unloaded by the owner thread.
void stop_dispatcher();

// Queues a task; `owner` groups tasks that `drop` may discard together (nullptr: none).
void post(const void* owner, Task task);
// Discards the queued tasks of `owner` (a closed web view raises nothing more).
void drop(const void* owner);

[[nodiscard]] std::size_t pending_tasks();

}  // namespace corvena::standin
