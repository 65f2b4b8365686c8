#pragma once
// The page side of the command bridge: the frozen page-global object __DESK_BRIDGE whose
// core.invoke(name, args) posts the call to the engine and gives a promise of its answer.

#include <string_view>

namespace corvena::shell::webview2 {

std::string_view bridge_script();

}  // namespace corvena::shell::webview2
