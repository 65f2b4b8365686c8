#pragma once
// The program's command handler, its argument helper and the bridge's own texts.

#include <expected>
#include <string>
#include <string_view>

#include "commands/command_call.hpp"

namespace corvena {

// Runs the named command and returns true; false, with `reply` untouched, when the name is not one
// of the program's commands. Every command answers before it returns, except trust_certificate,
// which may answer once the user has decided (the event loop runs meanwhile).
[[nodiscard]] bool handle_command(const CommandCall& call, CommandReply& reply);

// The text of the string argument `key` of `command`, or the argument error text.
[[nodiscard]] std::expected<std::string, std::string> string_argument(const CommandCall& call,
                                                                      std::string_view command,
                                                                      std::string_view key);

// The bridge's answers for an unknown name and for a refused caller.
std::string command_not_found_text(std::string_view command);
std::string command_not_allowed_text(std::string_view command);

}  // namespace corvena
