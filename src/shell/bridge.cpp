#include "shell/bridge.hpp"

#include "commands/command_frame.hpp"
#include "shell/origin.hpp"

namespace corvena::shell {
namespace {

constexpr std::string_view kGrantedWindow = "main";

}  // namespace

void answer_bridge_call(const BridgeCaller& caller, const CommandCall& call, CommandReply& reply,
                        const CommandHandler& handler, const BuiltInOperations& built_in) {
    if (!caller.origin || !is_packaged_origin(*caller.origin)) {
        reply.fail(command_not_allowed_text(call.command));
        return;
    }
    if (is_built_in_operation(call.command)) {
        auto result = caller.window_label == kGrantedWindow
                          ? built_in.run(call.command, caller.window_label)
                          : std::nullopt;
        if (!result) {
            reply.fail(command_not_allowed_text(call.command));
        } else if (*result) {
            reply.succeed(std::move(**result));
        } else {
            reply.fail(result->error());
        }
        return;
    }
    if (!handler || !handler(call, reply)) reply.fail(command_not_found_text(call.command));
}

}  // namespace corvena::shell
