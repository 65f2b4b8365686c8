#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The steps a test plays to the app once its first page has loaded: one step a line, blank lines
// and `#` lines ignored. Texts are UTF-8 as written in the file.
namespace corvena::standin::scenario {

// A web message from the top document; no source: the engine cannot give one ("-").
struct Message {
    std::optional<std::string> source;
    std::string json;
    bool operator==(const Message&) const = default;
};
// The page navigates by itself: starting, the new source, completed.
struct Navigate {
    std::string uri;
    bool operator==(const Navigate&) const = default;
};
// A navigation that starts and stays in flight.
struct NavigationStarting {
    std::string uri;
    bool operator==(const NavigationStarting&) const = default;
};
// A navigation that starts and completes unsuccessfully with a COREWEBVIEW2_WEB_ERROR_STATUS.
struct NavigationFailed {
    std::string uri;
    int status = 0;
    bool operator==(const NavigationFailed&) const = default;
};
struct Frame {
    std::string name;
    bool operator==(const Frame&) const = default;
};
// A web message from frame `frame` (numbered from 1 in order of creation).
struct FrameMessage {
    int frame = 0;
    std::optional<std::string> source;
    std::string json;
    bool operator==(const FrameMessage&) const = default;
};
struct FrameDestroyed {
    int frame = 0;
    bool operator==(const FrameDestroyed&) const = default;
};
// A resource request of the top document, with a COREWEBVIEW2_WEB_RESOURCE_CONTEXT.
struct Request {
    std::string uri;
    int context = 1;
    bool operator==(const Request&) const = default;
};
struct NewWindow {
    std::string uri;
    bool operator==(const NewWindow&) const = default;
};
// Logs the facts of the app's window.
struct Window {
    bool operator==(const Window&) const = default;
};
// Outer size of the app's window.
struct Resize {
    int width = 0;
    int height = 0;
    bool operator==(const Resize&) const = default;
};
struct Move {
    int x = 0;
    int y = 0;
    bool operator==(const Move&) const = default;
};
struct Maximize {
    bool operator==(const Maximize&) const = default;
};
struct Restore {
    bool operator==(const Restore&) const = default;
};
struct Title {
    std::string text;
    bool operator==(const Title&) const = default;
};
// Servers go down or come back: a top-level navigation to an address that `glob` matches, and
// that the app does not answer itself, fails with CANNOT_CONNECT while it is down.
struct ServerDown {
    std::string glob;
    bool operator==(const ServerDown&) const = default;
};
struct ServerUp {
    std::string glob;
    bool operator==(const ServerUp&) const = default;
};
// The page reloads itself (location.reload(), a "Try again" button): a navigation to the source.
struct Reload {
    bool operator==(const Reload&) const = default;
};
// Goes on when the file at `path` exists (a test's signal), or after a minute.
struct WaitFile {
    std::string path;
    bool operator==(const WaitFile&) const = default;
};
// The user's session ends (logout): WM_QUERYENDSESSION, and WM_ENDSESSION when the app agrees.
struct EndSession {
    bool operator==(const EndSession&) const = default;
};
// Asks the app's window to close, as its close button does.
struct Close {
    bool operator==(const Close&) const = default;
};

using Action =
    std::variant<Message, Navigate, NavigationStarting, NavigationFailed, Frame, FrameMessage,
                 FrameDestroyed, Request, NewWindow, Window, Resize, Move, Maximize, Restore, Title,
                 ServerDown, ServerUp, Reload, WaitFile, EndSession, Close>;

struct Step {
    int line = 0;
    std::string text;
    Action action;
};

struct Error {
    int line = 0;
    std::string text;
    std::string reason;
};

struct Scenario {
    std::vector<Step> steps;
    std::vector<Error> errors;
};

// Lines that are not steps are reported in `errors` and left out.
[[nodiscard]] Scenario parse(std::string_view text);

}  // namespace corvena::standin::scenario
