// The texts of failing system operations: the system's message, then " (os error N)".
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>

#include "os/error_text.hpp"

namespace {

using corvena::os::error_text;

TEST(ErrorText, IsOneReadableLineEndingWithTheSignedCode) {
    const struct {
        int code;
        const char* suffix;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, " (os error 2)"},
        {ERROR_ACCESS_DENIED, " (os error 5)"},
        {ERROR_BAD_EXE_FORMAT, " (os error 193)"},
        {WSAECONNREFUSED, " (os error 10061)"},
        // Codes that Wine has no message for still give a line with the code.
        {WSAETIMEDOUT, " (os error 10060)"},
        {0x7fff'fff0, " (os error 2147483632)"},
        // Security status codes are negative as signed numbers.
        {static_cast<int>(0x8009'0326), " (os error -2146893018)"},
    };
    for (const auto& c : cases) {
        const std::string text = error_text(c.code);
        EXPECT_TRUE(text.ends_with(c.suffix)) << text;
        EXPECT_GT(text.size(), std::string_view(c.suffix).size()) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.front(), ' ') << text;
    }
}

TEST(ErrorText, TheLastErrorIsTheCallingThreadsGetLastError) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(corvena::os::last_error_text(), error_text(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(error_text(ERROR_PATH_NOT_FOUND).ends_with(" (os error 3)"));
}

}  // namespace
