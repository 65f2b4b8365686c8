#pragma once

#include <string>

// Counts of the engine's objects alive and of the app's event handlers still held, for the
// leak report when the loader unloads.
namespace corvena::standin {

enum class Kind {
    Environment,
    Controller,
    WebView,
    Settings,
    Frame,
    WebResourceRequest,
    WebResourceResponse,
    NavigationStartingEventArgs,
    NavigationCompletedEventArgs,
    WebMessageReceivedEventArgs,
    NewWindowRequestedEventArgs,
    WebResourceRequestedEventArgs,
    FrameCreatedEventArgs,
};

[[nodiscard]] const char* kind_name(Kind kind);

void object_created(Kind kind);
void object_destroyed(Kind kind);

void handler_registered();
void handler_released();

// The unload line: {"event":"unload","live":N,"liveKinds":{...},"registeredHandlers":M,
// "pending":P}, written without the JSON library so that it is safe in DllMain.
[[nodiscard]] std::string unload_line(long pending_tasks);

}  // namespace corvena::standin
