/*
 * Translates between posted JSON text and bridge calls, and derives a document's origin from its
 * address. parse_bridge_message checks the total size, then the id and name, then takes either
 * "bytes" or "args"; "bytes" wins when both are present. Oversized arguments still yield a call
 * with its id, flagged too_large, so that it can be answered.
 */
#include "shell/bridge_message.hpp"

#include <nlohmann/json.hpp>

#include "core/url/url.hpp"

namespace corvena::shell {
namespace {

// A double holds every integer up to this size exactly, so an id within it survives a page's
// number type.
constexpr std::int64_t kLargestExactInteger = std::int64_t{1} << 53;

}  // namespace

std::optional<BridgeMessageCall> parse_bridge_message(std::string_view json) {
    if (json.size() > MAX_BRIDGE_MESSAGE) return std::nullopt;
    auto message = nlohmann::json::parse(json, nullptr, false);
    // Text that failed to parse is a discarded value, which is no object either, so this test
    // covers both cases.
    if (!message.is_object()) return std::nullopt;
    const auto id = message.find("__desk");
    const auto command = message.find("cmd");
    if (id == message.end() || !id->is_number_integer() || command == message.end() ||
        !command->is_string()) {
        return std::nullopt;
    }
    BridgeMessageCall call;
    call.id = id->get<std::int64_t>();
    if (call.id > kLargestExactInteger || call.id < -kLargestExactInteger) return std::nullopt;
    call.command = command->get<std::string>();

    if (const auto bytes = message.find("bytes"); bytes != message.end()) {
        if (!bytes->is_array()) return std::nullopt;
        if (bytes->size() > MAX_BRIDGE_BODY) {
            call.too_large = true;
            // An empty buffer keeps the body's kind as bytes although the content is left out.
            call.body = CommandCall::Bytes();
            return call;
        }
        CommandCall::Bytes body;
        body.reserve(bytes->size());
        for (const auto& byte : *bytes) {
            // Negative numbers and fractions are not unsigned, so one such element rejects the
            // whole message, as does 256.
            if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return std::nullopt;
            body.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
        }
        call.body = std::move(body);
        return call;
    }
    const auto args = message.find("args");
    if (args == message.end()) return call;
    // The arguments' text as sent is what the rest of the message leaves; the value is handed on
    // as parsed.
    const std::string envelope =
        R"({"__desk":)" + id->dump() + R"(,"cmd":)" + command->dump() + R"(,"args":})";
    // For {"__desk":7,"cmd":"a","args":{}} the message has 32 characters and the envelope 30,
    // leaving 2 for the arguments. Extra whitespace or members count towards them. The first
    // comparison keeps the unsigned subtraction from wrapping.
    if (json.size() > envelope.size() && json.size() - envelope.size() > MAX_BRIDGE_BODY) {
        call.too_large = true;
        return call;
    }
    call.body = std::move(*args);
    return call;
}

std::string bridge_message_answer(std::int64_t id, bool ok, std::string_view value_json) {
    std::string answer =
        "{\"__desk\":" + std::to_string(id) + ",\"ok\":" + (ok ? "true" : "false") + ",\"value\":";
    // The value is inserted as it stands, so it must already be JSON; an empty one becomes null to
    // keep the answer parsable.
    answer += value_json.empty() ? std::string_view("null") : value_json;
    answer += '}';
    return answer;
}

std::optional<std::string> document_origin(std::string_view address) {
    const auto url = url::parse(address);
    if (!url) return std::nullopt;
    auto origin = url->origin();
    if (origin == "null") return std::nullopt;
    return origin;
}

}  // namespace corvena::shell
