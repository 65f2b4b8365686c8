/*
 * Admits or refuses a page's call, builds the CommandCall from its carried parts and serves calls
 * in turn. BridgeQueue::submit stores a call, and pump starts it once no earlier one is
 * unanswered. answer_bridge_call then applies bridge_refusal and routes the call by its name to a
 * built-in operation or to the handler. The reply passes the answer to the sink, clears busy_ and
 * pumps again, which gives the next call its turn.
 */
#include "shell/bridge.hpp"

#include "commands/command_frame.hpp"
#include "shell/app.hpp"
#include "shell/origin.hpp"

namespace corvena::shell {

std::string body_too_large_text(std::string_view command) {
    return "Command " + std::string(command) + " arguments are too large";
}

std::optional<std::string> bridge_refusal(const BridgeCaller& caller, std::string_view command,
                                          const PackagedOrigin& packaged) {
    // A missing origin or top address counts as not packaged, so a caller the engine cannot
    // describe is refused.
    const bool packaged_caller = caller.origin && is_packaged_origin(*caller.origin, packaged) &&
                                 caller.top_address &&
                                 is_packaged_address(*caller.top_address, packaged);
    if (!packaged_caller ||
        (is_built_in_operation(command) && caller.window_label != MAIN_WINDOW_LABEL)) {
        return command_not_allowed_text(command);
    }
    return std::nullopt;
}

CommandCall make_bridge_call(std::string command, BridgeBody kind, std::vector<std::uint8_t> body,
                             std::string origin,
                             std::vector<std::pair<std::string, std::string>> headers) {
    CommandCall call{
        .command = std::move(command), .origin = std::move(origin), .headers = std::move(headers)};
    if (kind == BridgeBody::bytes) {
        call.body = CommandCall::Bytes(std::move(body));
    } else {
        // With exceptions off, unparsable text gives a discarded value, which must become null
        // before it is stored as a body.
        auto value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
        call.body = value.is_discarded() ? nlohmann::json() : std::move(value);
    }
    return call;
}

void answer_bridge_call(const BridgeCaller& caller, const CommandCall& call,
                        const CommandReply& reply, const CommandHandler& handler,
                        const BuiltInOperations& built_in, const PackagedOrigin& packaged) {
    if (auto refusal = bridge_refusal(caller, call.command, packaged)) {
        reply.fail(*refusal);
        return;
    }
    if (is_built_in_operation(call.command)) {
        auto result = built_in.run(call.command, caller.window_label);
        // No value means that the name has the prefix but no operation matches; it gets the
        // not-allowed text, unlike an unknown program command.
        if (!result) {
            reply.fail(command_not_allowed_text(call.command));
        } else if (*result) {
            reply.succeed(std::move(**result));
        } else {
            reply.fail(result->error());
        }
        return;
    }
    // The handler takes a mutable reply, so it gets a copy, and `reply` stays usable for the
    // not-found answer.
    CommandReply handed = reply;
    if (!handler || !handler(call, handed)) reply.fail(command_not_found_text(call.command));
}

void BridgeQueue::submit(CommandCall call, CommandReply::Sink sink,
                         std::function<BridgeCaller()> caller_now) {
    waiting_.push_back({std::move(call), std::move(sink), std::move(caller_now)});
    pump();
}

// A loop rather than recursion: a reply given at once lets the loop start the next call.
void BridgeQueue::pump() {
    // A reply given inside answer_bridge_call re-enters here and returns at once; the outer loop
    // then sees busy_ cleared and goes on.
    if (pumping_) return;
    pumping_ = true;
    while (!busy_ && !waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        // Set before the call is answered, because an immediate reply clears it again.
        busy_ = true;
        // The queue moves on once the call is answered, whenever that is.
        const CommandReply reply(
            [queue = std::weak_ptr<BridgeQueue*>(self_), sink = std::move(next.sink)](
                bool ok, std::string json_text) {
                // The sink runs while busy_ is still set, so a call submitted from within it only
                // joins the queue.
                sink(ok, std::move(json_text));
                if (const auto self = queue.lock()) {
                    (*self)->busy_ = false;
                    (*self)->pump();
                }
            },
            UNANSWERED_TEXT);
        answer_bridge_call(next.caller_now(), next.call, reply, handler_, built_in_, packaged_);
    }
    pumping_ = false;
}

}  // namespace corvena::shell
