#pragma once
// One page call as the shell delivers it, and its one-shot reply.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvena {

struct CommandCall {
    using Bytes = std::vector<std::uint8_t>;

    std::string command;  // UTF-8, exactly as the page sent it
    std::variant<nlohmann::json, Bytes> body = nlohmann::json::object();
    // Where the call came from; no command reads these.
    std::string origin{};
    std::vector<std::pair<std::string, std::string>> headers{};
};

// Answered exactly once: with the JSON text of a success value, or with a failure message that
// travels as a JSON string. Later answers are ignored.
class CommandReply {
  public:
    using Sink = std::function<void(bool ok, std::string json_text)>;

    explicit CommandReply(Sink sink) : sink_(std::move(sink)) {}
    CommandReply(const CommandReply&) = delete;
    CommandReply& operator=(const CommandReply&) = delete;

    void succeed(std::string json_text);
    void fail(std::string_view message);
    bool answered() const { return answered_; }

  private:
    Sink sink_;
    bool answered_ = false;
};

// What a command gives: the JSON text of its value, or a one-line message.
using CommandResult = std::expected<std::string, std::string>;

}  // namespace corvena
