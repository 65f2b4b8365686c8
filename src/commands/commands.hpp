#pragma once
// The program's commands. Each takes its already extracted argument.

#include <functional>
#include <string_view>

#include "commands/command_call.hpp"
#include "os/managed_addresses.hpp"

namespace corvena::commands {

CommandResult product();
CommandResult open_in_browser(std::string_view address);
CommandResult server_certificate(std::string_view address);
// Answers through `done`: at once, or once the user has decided where the system asks.
using CommandDone = std::function<void(CommandResult)>;
void trust_certificate(std::string_view der_b64, CommandDone done);

// The addresses that the administrator set for every user of the computer:
// {"lan": "...", "internet": "..."} (either may be empty: one that is not an http(s) address is
// left out, with a line on standard error), or null when none is set. Linux:
// /etc/<key>/addresses.json; Windows: Software\Policies\Dravik\<name>, machine before user.
CommandResult managed_addresses();
// Where managed_addresses reads from (tests and test drivers only).
void use_managed_address_source(os::ManagedAddressSource source);

}  // namespace corvena::commands
