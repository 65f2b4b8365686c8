#include "core/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using corvena::json::ObjectWriter;
using corvena::json::quote;

struct Escape {
    std::string input;
    std::string expected;
};

TEST(JsonWriter, EscapesEachCharacterInItsShortestForm) {
    const Escape cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"\"quoted\" \\ back", R"("\"quoted\" \\ back")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x1b[0m", R"("\u001b[0m")"},
        {"\x7f", "\"\x7f\""},
        {"a/b</script>", R"("a/b</script>")"},
        {"Grüße – 日本 😀", "\"Grüße – 日本 😀\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote(c.input), c.expected) << c.input;
}

TEST(JsonWriter, ReplacesEachIllFormedUtf8SubpartWithOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    const Escape cases[] = {
        {"\xff", "\"" + r + "\""},
        {"a\x80z", "\"a" + r + "z\""},
        {"\xC0\xAF", "\"" + r + r + "\""},                  // overlong form: two lone bytes
        {"\xE2\x82", "\"" + r + "\""},                      // truncated three-byte sequence
        {"\xE2\x82x", "\"" + r + "x\""},                    // cut short by ASCII
        {"\xED\xA0\x80", "\"" + r + r + r + "\""},          // UTF-16 surrogate
        {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},  // beyond U+10FFFF
        {"\xF0\x9F\x98", "\"" + r + "\""},  // truncated four-byte sequence at the end
    };
    for (const auto& c : cases) {
        const auto out = quote(c.input);
        EXPECT_EQ(out, c.expected);
        EXPECT_FALSE(nlohmann::json::parse(out, nullptr, false).is_discarded());
    }
}

TEST(JsonWriter, ObjectKeepsMemberOrderAndIsCompact) {
    const auto text = ObjectWriter()
                          .string_member("zeta", "1")
                          .string_member("alpha", "")
                          .string_member("mid\n", "x\"y")
                          .finish();
    EXPECT_EQ(text, R"({"zeta":"1","alpha":"","mid\n":"x\"y"})");
    EXPECT_EQ(ObjectWriter().finish(), "{}");
}

}  // namespace
