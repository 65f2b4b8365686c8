#pragma once
// The program's four commands. Each takes its already extracted argument.

#include <functional>
#include <string_view>

#include "commands/command_call.hpp"

namespace corvena::commands {

CommandResult product();
CommandResult open_in_browser(std::string_view address);
CommandResult server_certificate(std::string_view address);
// Answers through `done`: at once, or once the user has decided where the system asks.
using CommandDone = std::function<void(CommandResult)>;
void trust_certificate(std::string_view der_b64, CommandDone done);

}  // namespace corvena::commands
