#pragma once
// The command bridge: who may call what, and where each page call goes.

#include <functional>
#include <optional>
#include <string>

#include "commands/command_call.hpp"
#include "shell/built_in_operations.hpp"

namespace corvena::shell {

// The program's command handler: true when it knew the name and has answered the reply.
using CommandHandler = std::function<bool(const CommandCall&, CommandReply&)>;

// Where a call came from, as the engine reports it; never taken from the page's payload.
struct BridgeCaller {
    std::optional<std::string> origin;  // none when the engine supplied none
    std::string window_label;           // empty when the calling web view is none of ours
};

// Answers one page call exactly once. Pages outside the packaged origin are refused for every
// name; built-in operations are served for the packaged origin in the window "main" only; every
// other name goes to `handler`, and an unknown one gets the not-found text.
void answer_bridge_call(const BridgeCaller& caller, const CommandCall& call, CommandReply& reply,
                        const CommandHandler& handler, const BuiltInOperations& built_in);

}  // namespace corvena::shell
