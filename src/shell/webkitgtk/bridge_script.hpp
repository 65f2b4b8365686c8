#pragma once
// The page side of the command bridge.

#include <string>
#include <string_view>

namespace corvena::shell::webkitgtk {

// Scheme of the bridge's endpoint; a call is a request for "deskipc://localhost/" followed by the
// percent-encoded command name, its body the arguments.
inline constexpr std::string_view BRIDGE_SCHEME = "deskipc";

// Defines the page-global bridge object `__DESK_BRIDGE`; its `core.invoke(name, args)` returns a
// promise of the parsed success value, rejected with the error value. `ready_answers` is a
// JavaScript expression giving the answers that need no round trip (ready_answers.hpp), or "null".
std::string bridge_script(std::string_view ready_answers);

}  // namespace corvena::shell::webkitgtk
