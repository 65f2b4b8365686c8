/*
 * Counts the living COM objects by kind and the registered event handlers, and turns the counts
 * into one JSON line. Creation and destruction move a counter up and down, so anything still above
 * zero when unload_line runs has not been released.
 */
#include "live_objects.hpp"

#include <array>
#include <atomic>

namespace corvena::standin {
namespace {

// Sets both the size of the counter array and the order of the report. count_of uses the enum
// value as an index without a check, so every Kind must have a value below the length of this
// list; a new kind has to be added here as well as to kind_name.
constexpr std::array kinds{
    Kind::Environment,
    Kind::Controller,
    Kind::WebView,
    Kind::Settings,
    Kind::Frame,
    Kind::WebResourceRequest,
    Kind::WebResourceResponse,
    Kind::NavigationStartingEventArgs,
    Kind::NavigationCompletedEventArgs,
    Kind::WebMessageReceivedEventArgs,
    Kind::NewWindowRequestedEventArgs,
    Kind::WebResourceRequestedEventArgs,
    Kind::FrameCreatedEventArgs,
};

// Atomic because COM references may be released on different threads.
std::array<std::atomic<long>, kinds.size()> live{};
// Reported on its own and not included in the "live" total.
std::atomic<long> handlers{0};

std::atomic<long>& count_of(Kind kind) {
    return live[static_cast<std::size_t>(kind)];
}

}  // namespace

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::Environment:
            return "Environment";
        case Kind::Controller:
            return "Controller";
        case Kind::WebView:
            return "WebView";
        case Kind::Settings:
            return "Settings";
        case Kind::Frame:
            return "Frame";
        case Kind::WebResourceRequest:
            return "WebResourceRequest";
        case Kind::WebResourceResponse:
            return "WebResourceResponse";
        case Kind::NavigationStartingEventArgs:
            return "NavigationStartingEventArgs";
        case Kind::NavigationCompletedEventArgs:
            return "NavigationCompletedEventArgs";
        case Kind::WebMessageReceivedEventArgs:
            return "WebMessageReceivedEventArgs";
        case Kind::NewWindowRequestedEventArgs:
            return "NewWindowRequestedEventArgs";
        case Kind::WebResourceRequestedEventArgs:
            return "WebResourceRequestedEventArgs";
        case Kind::FrameCreatedEventArgs:
            return "FrameCreatedEventArgs";
    }
    // Reached only for a value outside the cases above. With no default label, compilers can warn
    // when a new kind is missing from the switch.
    return "?";
}

void object_created(Kind kind) {
    ++count_of(kind);
}
void object_destroyed(Kind kind) {
    --count_of(kind);
}

// EventHandlers calls this once per added handler and handler_released once per handler removed or
// cleared, so the balance is the number still held.
void handler_registered() {
    ++handlers;
}
void handler_released() {
    --handlers;
}

// With one WebView and two Frames alive, "live" is 3 and "liveKinds" is {"WebView":1,"Frame":2}.
// The counters are read one after another, so the line is a consistent picture only while no other
// thread changes them.
std::string unload_line(long pending_tasks) {
    long total = 0;
    std::string kinds_text;
    for (const Kind kind : kinds) {
        const long count = count_of(kind);
        // Kinds without objects are left out, so "liveKinds" is {} when nothing is alive.
        if (count == 0) continue;
        total += count;
        if (!kinds_text.empty()) kinds_text += ',';
        kinds_text += '"';
        kinds_text += kind_name(kind);
        kinds_text += "\":" + std::to_string(count);
    }
    return "{\"event\":\"unload\",\"live\":" + std::to_string(total) + ",\"liveKinds\":{" +
           kinds_text + "},\"registeredHandlers\":" + std::to_string(handlers) +
           ",\"pending\":" + std::to_string(pending_tasks) + "}\n";
}

}  // namespace corvena::standin
