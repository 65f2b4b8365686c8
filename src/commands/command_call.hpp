#pragma once
// One page call as the shell delivers it, and its one-shot reply.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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
// travels as a JSON string. Later answers are ignored. Copies answer the same call, so a command
// may keep one and answer after it has returned (when the user has decided, say).
class CommandReply {
  public:
    using Sink = std::function<void(bool ok, std::string json_text)>;

    // With `unanswered`, a call whose every copy is gone unanswered fails with that text, so that
    // no caller waits for ever.
    explicit CommandReply(Sink sink, std::string_view unanswered = {});

    void succeed(std::string json_text) const;
    void fail(std::string_view message) const;
    bool answered() const { return state_->answered; }

  private:
    struct State {
        Sink sink;
        std::string unanswered;
        bool answered = false;
        ~State();
    };
    std::shared_ptr<State> state_;
};

inline constexpr std::string_view UNANSWERED_TEXT = "The command ended without an answer.";

// What a command gives: the JSON text of its value, or a one-line message.
using CommandResult = std::expected<std::string, std::string>;

}  // namespace corvena
