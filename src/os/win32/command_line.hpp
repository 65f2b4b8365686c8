#pragma once
// Windows command lines, quoted so that the C runtime's and CommandLineToArgvW's rules split them
// back into the same arguments.

#include <span>
#include <string>
#include <string_view>

namespace corvena::os {

// `argument` as one command-line argument: unchanged when it holds no blank or quote, else in
// quotes, with backslashes doubled before a quote (its own or the closing one) and each quote
// escaped with a backslash.
std::wstring quote_argument(std::wstring_view argument);

// The program path followed by the quoted arguments, separated by single spaces.
std::wstring build_command_line(std::wstring_view program, std::span<const std::wstring> args);

}  // namespace corvena::os
