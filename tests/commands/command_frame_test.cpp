/*
 * Checks how a command call is matched by name, how its string arguments are read and how its
 * answer travels back. Most tests go through call(), which builds a CommandCall, passes it to
 * handle_command with a recording CommandReply and returns an Outcome. The others use
 * string_argument, the bridge texts or CommandReply directly. Texts are compared character for
 * character, so a change in wording, spacing or key order fails here.
 */
#include "commands/command_frame.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using corvena::CommandCall;
using corvena::CommandReply;
using nlohmann::json;

struct Answer {
    bool ok = false;
    std::string json;
};

// Keeps "handled" apart from "answered": an unknown name must give false and no answer at all,
// while a known one gives true and exactly one, even when it fails.
struct Outcome {
    bool handled = false;
    std::optional<Answer> answer;
    int answers = 0;
};

Outcome call(std::string command, std::variant<json, CommandCall::Bytes> body = json::object()) {
    CommandCall c{.command = std::move(command), .body = std::move(body)};
    Outcome out;
    // The callback refers to the local out, so this helper suits only commands that answer before
    // handle_command returns.
    CommandReply reply([&](bool ok, std::string text) {
        ++out.answers;
        out.answer = Answer{ok, std::move(text)};
    });
    out.handled = corvena::handle_command(c, reply);
    return out;
}

// Compared as text and not as parsed JSON, so the order of the keys counts as well.
constexpr auto kProductReply =
    R"({"key":"corvena","name":"Corvena","internet_default":"","internet_example":"https://cloud.dravik.com/s/your-school/","lan_example":"https://192.168.1.10","color":"#1e2a78"})";

TEST(Product, SameReplyWhateverTheCallCarries) {
    for (const auto& body :
         {json::object(), json::parse(R"({"address":5,"x":[1]})"), json(nullptr), json::array()}) {
        const auto out = call("product", body);
        ASSERT_TRUE(out.handled);
        ASSERT_EQ(out.answers, 1);
        EXPECT_TRUE(out.answer->ok);
        EXPECT_EQ(out.answer->json, kProductReply);
    }
    EXPECT_EQ(call("product", CommandCall::Bytes{1, 2, 3}).answer->json, kProductReply);
}

TEST(Dispatch, NamesMatchExactlyAndUnknownNamesAreLeftToTheBridge) {
    for (const char* name : {"Product", "product ", " product", "produc", "productx", "", "PRODUCT",
                             "open-in-browser", "server_certificate\n"}) {
        const auto out = call(name);
        EXPECT_FALSE(out.handled) << name;
        EXPECT_EQ(out.answers, 0) << name;
    }
    // The explicit length keeps the trailing NUL as an eighth character. Without it the string
    // would end at the NUL and become "product", which is handled.
    EXPECT_FALSE(call(std::string("product\0", 8)).handled);
}

TEST(BridgeTexts, NotFoundAndNotAllowed) {
    EXPECT_EQ(corvena::command_not_found_text("Product"), "Command Product not found");
    EXPECT_EQ(corvena::command_not_allowed_text("open_in_browser"),
              "Command open_in_browser not allowed by ACL");
}

struct ArgumentCase {
    const char* body;  // JSON text; nullptr for a bytes payload
    const char* reason;
};

// Two kinds of fault are told apart. A body without the exact key, including null, an array or a
// bare string, reports a missing key; a key that is present with a null value reports a wrong
// type. Numbers are shown by value, so 5.0 reads as integer `5`, and 18446744073709551615, the
// largest unsigned 64-bit number, must not turn negative or into a float.
TEST(StringArgument, ErrorTextsForEveryKindOfBadArgument) {
    const std::string prefix = "invalid args `address` for command `open_in_browser`: ";
    const ArgumentCase cases[] = {
        {"{}", "command open_in_browser missing required key address"},
        {R"({"Address":"x","address ":"y"})",
         "command open_in_browser missing required key address"},
        {"[]", "command open_in_browser missing required key address"},
        {"\"address\"", "command open_in_browser missing required key address"},
        {"null", "command open_in_browser missing required key address"},
        {nullptr,
         "command open_in_browser expected a value for key address but the IPC call used a bytes "
         "payload"},
        {R"({"address":null})", "invalid type: null, expected a string"},
        {R"({"address":true})", "invalid type: boolean `true`, expected a string"},
        {R"({"address":false})", "invalid type: boolean `false`, expected a string"},
        {R"({"address":5})", "invalid type: integer `5`, expected a string"},
        {R"({"address":-42})", "invalid type: integer `-42`, expected a string"},
        {R"({"address":18446744073709551615})",
         "invalid type: integer `18446744073709551615`, expected a string"},
        {R"({"address":5.0})", "invalid type: integer `5`, expected a string"},
        {R"({"address":1.5})", "invalid type: floating point `1.5`, expected a string"},
        {R"({"address":0.1})", "invalid type: floating point `0.1`, expected a string"},
        {R"({"address":-2.25e-3})", "invalid type: floating point `-0.00225`, expected a string"},
        {R"({"address":1e300})", "invalid type: floating point `1e+300`, expected a string"},
        {R"({"address":[1,"a"]})", "invalid type: sequence, expected a string"},
        {R"({"address":{"a":1}})", "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        // The two bytes spell {} in ASCII. They must still be reported as a bytes payload and not
        // be parsed as an empty object.
        const auto out = c.body ? call("open_in_browser", json::parse(c.body))
                                : call("open_in_browser", CommandCall::Bytes{0x7b, 0x7d});
        ASSERT_TRUE(out.handled);
        ASSERT_EQ(out.answers, 1);
        EXPECT_FALSE(out.answer->ok);
        // dump() adds the quotes and escapes, since failures are sent as JSON strings.
        EXPECT_EQ(out.answer->json, json(prefix + c.reason).dump()) << (c.body ? c.body : "bytes");
    }
}

TEST(StringArgument, GivesTheTextUnchangedAndIgnoresOtherMembers) {
    CommandCall c{.command = "trust_certificate",
                  .body = json::parse(R"({"derB64":"  Q Q==\n","extra":1,"DERB64":"x"})")};
    const auto taken = corvena::string_argument(c, "trust_certificate", "derB64");
    ASSERT_TRUE(taken);
    // Spaces and the line break stay, leaving it to the decoder to judge them.
    EXPECT_EQ(*taken, "  Q Q==\n");
    // Keys are case-sensitive: neither derB64 nor DERB64 serves for derb64.
    const auto missing = corvena::string_argument(c, "trust_certificate", "derb64");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "invalid args `derb64` for command `trust_certificate`: command trust_certificate "
              "missing required key derb64");
}

TEST(Reply, AnsweredOnlyOnceAndFailuresTravelAsJsonStrings) {
    std::vector<Answer> answers;
    CommandReply reply([&](bool ok, std::string text) {
        answers.push_back({ok, std::move(text)});
    });
    // The first answer wins. The later success and the second failure are dropped without reaching
    // the callback, so an early error cannot be overwritten.
    reply.fail("Line with \"quotes\"\n");
    reply.succeed("null");
    reply.fail("again");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].json, R"("Line with \"quotes\"\n")");
    EXPECT_TRUE(reply.answered());
}

}  // namespace
