#include "commands/command_frame.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "commands/commands.hpp"
#include "core/json_writer.hpp"

namespace corvena {
namespace {

std::string backquoted(std::string_view text) {
    return "`" + std::string(text) + "`";
}

std::string shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// How a JSON value that is not a string is named in the wrong-type reason.
std::string describe(const nlohmann::json& value) {
    using V = nlohmann::json::value_t;
    switch (value.type()) {
        case V::null:
            return "null";
        case V::boolean:
            return "boolean " + backquoted(value.get<bool>() ? "true" : "false");
        case V::number_integer:
            return "integer " + backquoted(std::to_string(value.get<std::int64_t>()));
        case V::number_unsigned:
            return "integer " + backquoted(std::to_string(value.get<std::uint64_t>()));
        case V::number_float: {
            const double d = value.get<double>();
            // A whole number written with a fraction or exponent is still an integer.
            if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
                d < 9223372036854775808.0) {
                return "integer " + backquoted(std::to_string(static_cast<std::int64_t>(d)));
            }
            return "floating point " + backquoted(shortest(d));
        }
        case V::array:
            return "sequence";
        case V::object:
            return "map";
        default:
            return "a value";  // strings and binary never get here
    }
}

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
    return "invalid args " + backquoted(key) + " for command " + backquoted(command) + ": " +
           std::string(reason);
}

void answer(const CommandReply& reply, CommandResult result) {
    if (result) {
        reply.succeed(std::move(*result));
    } else {
        reply.fail(result.error());
    }
}

template <CommandResult (*Run)(std::string_view)>
void answer_now(std::string_view argument, const CommandReply& reply) {
    answer(reply, Run(argument));
}

struct Command {
    std::string_view name;
    std::string_view key;  // empty: the command takes no argument
    void (*run)(std::string_view argument, const CommandReply& reply);
};

constexpr Command kCommands[] = {
    {"product", "",
     [](std::string_view, const CommandReply& reply) { answer(reply, commands::product()); }},
    {"open_in_browser", "address", answer_now<commands::open_in_browser>},
    {"managed_addresses", "",
     [](std::string_view, const CommandReply& reply) {
         answer(reply, commands::managed_addresses());
     }},
    {"server_certificate", "address", answer_now<commands::server_certificate>},
    // Waits for the user's decision without holding the event loop.
    {"trust_certificate", "derB64",
     [](std::string_view argument, const CommandReply& reply) {
         commands::trust_certificate(argument,
                                     [reply](CommandResult result) { answer(reply, result); });
     }},
};

}  // namespace

CommandReply::CommandReply(Sink sink, std::string_view unanswered)
    : state_(std::make_shared<State>(std::move(sink), std::string(unanswered))) {}

CommandReply::State::~State() {
    if (!answered && !unanswered.empty() && sink) sink(false, json::quote(unanswered));
}

void CommandReply::succeed(std::string json_text) const {
    if (std::exchange(state_->answered, true)) return;
    state_->sink(true, std::move(json_text));
}

void CommandReply::fail(std::string_view message) const {
    if (std::exchange(state_->answered, true)) return;
    state_->sink(false, json::quote(message));
}

std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

std::string command_not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::expected<std::string, std::string> string_argument(const CommandCall& call,
                                                        std::string_view command,
                                                        std::string_view key) {
    if (std::holds_alternative<CommandCall::Bytes>(call.body)) {
        return std::unexpected(argument_error(command, key,
                                              "command " + std::string(command) +
                                                  " expected a value for key " + std::string(key) +
                                                  " but the IPC call used a bytes payload"));
    }
    const auto& body = std::get<nlohmann::json>(call.body);
    const auto missing = [&] {
        return std::unexpected(argument_error(
            command, key,
            "command " + std::string(command) + " missing required key " + std::string(key)));
    };
    if (!body.is_object()) return missing();
    const auto member = body.find(std::string(key));
    if (member == body.end()) return missing();
    if (!member->is_string()) {
        return std::unexpected(argument_error(
            command, key, "invalid type: " + describe(*member) + ", expected a string"));
    }
    return member->get<std::string>();
}

bool handle_command(const CommandCall& call, CommandReply& reply) {
    for (const auto& command : kCommands) {
        if (call.command.size() != command.name.size() || call.command != command.name) continue;
        std::string argument;
        if (!command.key.empty()) {
            auto taken = string_argument(call, command.name, command.key);
            if (!taken) {
                reply.fail(taken.error());
                return true;
            }
            argument = std::move(*taken);
        }
        command.run(argument, reply);
        return true;
    }
    return false;
}

}  // namespace corvena
