#pragma once
// Bridge calls carried as web messages, for engines whose pages talk to the shell by posting
// messages: a call is {"__desk": id, "cmd": name, "args": value} or, for a buffer of bytes,
// {"__desk": id, "cmd": name, "bytes": [0..255, ...]}; its answer, posted back to the document
// that asked, is {"__desk": id, "ok": bool, "value": value}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_call.hpp"

#include "shell/bridge.hpp"

namespace corvena::shell {

// The largest message read as a call: the largest body in its longest form (each byte of a
// buffer as up to four characters) and room for the rest.
inline constexpr std::size_t MAX_BRIDGE_MESSAGE = 4 * MAX_BRIDGE_BODY + 4096;

struct BridgeMessageCall {
    std::int64_t id = 0;
    std::string command;
    // The argument value as the message carried it ("args", {} when absent), or the bytes.
    std::variant<nlohmann::json, CommandCall::Bytes> body = nlohmann::json::object();
    // The arguments took more than MAX_BRIDGE_BODY (JSON text as sent, or bytes): left out.
    bool too_large = false;
};

// The call in `json`, the message's JSON text as the engine gives it; no value for anything that
// is not a call (no numeric id within ±2^53, no string name, a malformed "bytes" member, or a
// message longer than MAX_BRIDGE_MESSAGE, which cannot be answered either).
[[nodiscard]] std::optional<BridgeMessageCall> parse_bridge_message(std::string_view json);

// The answer's JSON text; `value_json` is the JSON text of the value (an error is a JSON string).
[[nodiscard]] std::string bridge_message_answer(std::int64_t id, bool ok,
                                                std::string_view value_json);

// The origin of the document at `address` ("scheme://host[:port]"); no value for an opaque
// origin or text that is no address.
[[nodiscard]] std::optional<std::string> document_origin(std::string_view address);

}  // namespace corvena::shell
