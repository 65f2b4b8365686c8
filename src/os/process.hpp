#pragma once
// Starting programs by bare name.

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace corvena::os {

// The program that hands a web address to the user's default browser.
std::string_view browser_opener();

// The error of starting a program that is not found where it is looked for.
inline constexpr std::string_view kProgramNotFound = "program not found";

// Programs started below inherit no handle or descriptor of this process beyond the standard
// input, output and error.

// Starts `program` with `args` and does not wait; the child is never left as a zombie.
// Errors: kProgramNotFound, or the system's text of the failed start.
[[nodiscard]] std::expected<void, std::string> start_detached(std::string_view program,
                                                              std::span<const std::string> args);

// Starts `program` with `args` and waits, without a time limit, for its exit code.
[[nodiscard]] std::expected<int, std::string> run_and_wait(std::string_view program,
                                                           std::span<const std::string> args);

}  // namespace corvena::os
