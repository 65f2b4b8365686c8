#pragma once
// The command bridge: who may call what, how a call is built from what the engine carries, and
// the order in which calls are served. Engine-independent: a backend only carries requests and
// replies.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_call.hpp"
#include "shell/built_in_operations.hpp"
#include "shell/packaged_origin.hpp"

namespace corvena::shell {

// The program's command handler: true when it knew the name; it answers the reply, possibly later.
using CommandHandler = std::function<bool(const CommandCall&, CommandReply&)>;

// Where a call came from, as the engine reports it; never taken from the page's payload.
struct BridgeCaller {
    std::optional<std::string> origin = {};       // the calling document's; none if not given
    std::optional<std::string> top_address = {};  // the view's top-level document, as known now
    std::string window_label = {};                // empty when the calling view is none of ours
};

// The largest argument body served. A real call carries a few KiB (a certificate in base64 is the
// largest); a larger body is answered with body_too_large_text and not read further.
inline constexpr std::size_t MAX_BRIDGE_BODY = 256 * 1024;

[[nodiscard]] std::string body_too_large_text(std::string_view command);

// The refusal text for a call, decided from the caller and the name alone, before any body is
// read; none when the call may go on. Every name is refused unless the calling document has the
// packaged origin and the web view's top-level document is packaged too. Built-in operations are
// refused outside the window "main".
[[nodiscard]] std::optional<std::string> bridge_refusal(const BridgeCaller& caller,
                                                        std::string_view command,
                                                        const PackagedOrigin& packaged);

enum class BridgeBody : std::uint8_t {
    json,   // the JSON text of the argument object; anything unparsable counts as null
    bytes,  // a buffer of bytes in place of an argument object
};

// One call from the parts that the engine carried.
[[nodiscard]] CommandCall make_bridge_call(
    std::string command, BridgeBody kind, std::vector<std::uint8_t> body, std::string origin,
    std::vector<std::pair<std::string, std::string>> headers = {});

// Answers one call exactly once: refused as bridge_refusal says, a built-in operation, or the
// handler's command; an unknown name gets the not-found text.
void answer_bridge_call(const BridgeCaller& caller, const CommandCall& call,
                        const CommandReply& reply, const CommandHandler& handler,
                        const BuiltInOperations& built_in, const PackagedOrigin& packaged);

// Serves admitted calls one at a time, in arrival order, and answers each itself
// (answer_bridge_call): a call waits until every earlier one has been answered, a confirmation
// that the user is asked for included. When a call's turn comes, `caller_now` tells who its caller
// is then and admission is decided again, so a call that waited while its page went away is
// refused.
class BridgeQueue {
  public:
    BridgeQueue(CommandHandler handler, BuiltInOperations built_in, PackagedOrigin packaged)
        : handler_(std::move(handler)), built_in_(std::move(built_in)), packaged_(packaged) {}
    BridgeQueue(const BridgeQueue&) = delete;
    BridgeQueue& operator=(const BridgeQueue&) = delete;

    // `sink` receives the call's one answer.
    void submit(CommandCall call, CommandReply::Sink sink,
                std::function<BridgeCaller()> caller_now);
    bool busy() const { return busy_; }
    std::size_t waiting() const { return waiting_.size(); }

  private:
    struct Waiting {
        CommandCall call;
        CommandReply::Sink sink;
        std::function<BridgeCaller()> caller_now;
    };
    void pump();

    CommandHandler handler_;
    BuiltInOperations built_in_;
    PackagedOrigin packaged_;
    std::deque<Waiting> waiting_;
    bool busy_ = false;
    bool pumping_ = false;
    // Replies that outlive the queue (answered while the program ends) no longer touch it.
    std::shared_ptr<BridgeQueue*> self_ = std::make_shared<BridgeQueue*>(this);
};

}  // namespace corvena::shell
