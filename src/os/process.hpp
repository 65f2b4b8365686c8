#pragma once
// Starting programs by bare name.

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace corvena::os {

// The program that hands a web address to the user's default browser.
std::string_view browser_opener();

// Starts `program` with `args` and does not wait; the child is never left as a zombie.
// Errors: "program not found", or the system's text of the failed start.
std::expected<void, std::string> start_detached(std::string_view program,
                                                std::span<const std::string> args);

// Starts `program` with `args` and waits, without a time limit, for its exit code.
std::expected<int, std::string> run_and_wait(std::string_view program,
                                             std::span<const std::string> args);

}  // namespace corvena::os
