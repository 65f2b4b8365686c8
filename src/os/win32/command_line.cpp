/*
 * Builds one command-line string from a program and its arguments, passing each argument through
 * quote_argument.
 */
#include "os/win32/command_line.hpp"

namespace corvena::os {

std::wstring quote_argument(std::wstring_view argument) {
    // An empty argument needs quotes too, or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Doubles the pending backslashes and adds one for the quote: a\"b becomes "a\\\"b".
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring build_command_line(std::wstring_view program, std::span<const std::wstring> args) {
    // The program's own name is read up to the next quote, without escapes: always quoted.
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    for (const auto& arg : args) {
        line += L' ';
        line += quote_argument(arg);
    }
    return line;
}

}  // namespace corvena::os
