// Command lines that the C runtime and CommandLineToArgvW split back into the same arguments.
#include "os/win32/command_line.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <vector>

namespace {

using corvena::os::build_command_line;
using corvena::os::quote_argument;

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"https://192.168.1.10/a%20b", L"https://192.168.1.10/a%20b"},
        {L"-addstore", L"-addstore"},
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"tab\there", L"\"tab\there\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"C:\\Temp Folder\\", L"\"C:\\Temp Folder\\\\\""},  // the closing quote keeps its meaning
        {L"a\\\\b", L"a\\\\b"},                              // backslashes alone are literal
        {L"a\\\"b", L"\"a\\\\\\\"b\""},                      // before a quote they are doubled
    };
    for (const auto& [argument, quoted] : cases) EXPECT_EQ(quote_argument(argument), quoted);
}

TEST(CommandLine, SplitsBackIntoTheSameArguments) {
    const std::vector<std::wstring> args = {
        L"-user",
        L"",
        L"C:\\Users\\A B\\AppData\\Local\\Temp\\corvena-school-server.cer",
        L"\"",
        L"\\",
        L"a b\\",
        L"\\\\server\\share\\x y",
        L"q\"\"q",
        L"\\\"",
        L"Grüße ☃ 学校",
    };
    const std::wstring line = build_command_line(L"C:\\Program Files\\tool.exe", args);
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    std::vector<std::wstring> split(argv, argv + count);
    ::LocalFree(argv);
    ASSERT_EQ(split.size(), args.size() + 1) << line;
    EXPECT_EQ(split[0], L"C:\\Program Files\\tool.exe");
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(split[i + 1], args[i]) << i;
}

}  // namespace
