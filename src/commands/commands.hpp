#pragma once
// The program's four commands. Each takes its already extracted argument.

#include <string_view>

#include "commands/command_call.hpp"

namespace corvena::commands {

CommandResult product();
CommandResult open_in_browser(std::string_view address);
CommandResult server_certificate(std::string_view address);
CommandResult trust_certificate(std::string_view der_b64);

}  // namespace corvena::commands
