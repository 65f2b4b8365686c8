#pragma once
// The page side of the command bridge: the frozen page-global object __DESK_BRIDGE whose
// core.invoke(name, args) posts the call to the engine and gives a promise of its answer.

#include <string>
#include <string_view>

namespace corvena::shell::webview2 {

// `ready_answers` is a JavaScript expression giving the answers that need no round trip
// (ready_answers.hpp), or "null".
std::string bridge_script(std::string_view ready_answers);

}  // namespace corvena::shell::webview2
