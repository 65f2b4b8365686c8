// Bridge calls carried as web messages: what counts as a call, its body, and the answer's form.
#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvena::shell {
namespace {

TEST(BridgeMessage, ReadsACallWithItsArgumentsOrBytes) {
    const auto call =
        parse_bridge_message(R"({"__desk":3,"cmd":"open_in_browser","args":{"address":"x"}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 3);
    EXPECT_EQ(call->command, "open_in_browser");
    using Body = std::variant<nlohmann::json, CommandCall::Bytes>;
    EXPECT_EQ(call->body, Body(nlohmann::json{{"address", "x"}}));
    EXPECT_FALSE(call->too_large);

    const auto without_args = parse_bridge_message(R"({"__desk":4,"cmd":"product"})");
    ASSERT_TRUE(without_args);
    EXPECT_EQ(without_args->body, Body(nlohmann::json::object()));

    const auto bytes = parse_bridge_message(R"({"__desk":5,"cmd":"x","bytes":[0,255,7]})");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->body, Body(CommandCall::Bytes{0, 255, 7}));
}

TEST(BridgeMessage, IgnoresWhatIsNoCall) {
    for (const char* message : {
             "",
             "not json",
             "[]",
             R"("text")",
             R"({"cmd":"product"})",
             R"({"__desk":"1","cmd":"product"})",
             R"({"__desk":1.5,"cmd":"product"})",
             R"({"__desk":1,"cmd":7})",
             R"({"__desk":9007199254740993,"cmd":"product"})",
             R"({"__desk":1,"cmd":"x","bytes":"AAEC"})",
             R"({"__desk":1,"cmd":"x","bytes":[256]})",
             R"({"__desk":1,"cmd":"x","bytes":[-1]})",
             R"({"__desk":1,"cmd":"x","bytes":[1.5]})",
         }) {
        EXPECT_FALSE(parse_bridge_message(message)) << message;
    }
    const std::string huge =
        R"({"__desk":1,"cmd":"x","args":")" + std::string(MAX_BRIDGE_MESSAGE, 'a') + "\"}";
    EXPECT_FALSE(parse_bridge_message(huge));
}

TEST(BridgeMessage, MarksABodyLargerThanTheLimitWithoutKeepingIt) {
    // Arguments whose JSON text is exactly the limit, and one byte more.
    const auto arguments = [](std::size_t size) {
        return R"({"derB64":")" + std::string(size - 13, 'A') + "\"}";
    };
    ASSERT_EQ(arguments(MAX_BRIDGE_BODY).size(), MAX_BRIDGE_BODY);
    const auto fits = parse_bridge_message(R"({"__desk":1,"cmd":"trust_certificate","args":)" +
                                           arguments(MAX_BRIDGE_BODY) + "}");
    ASSERT_TRUE(fits);
    EXPECT_FALSE(fits->too_large);
    const auto call = parse_bridge_message(R"({"__desk":1,"cmd":"trust_certificate","args":)" +
                                           arguments(MAX_BRIDGE_BODY + 1) + "}");
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->too_large);
    EXPECT_EQ(call->body,
              (std::variant<nlohmann::json, CommandCall::Bytes>(nlohmann::json::object())));
    EXPECT_EQ(call->command, "trust_certificate");
}

TEST(BridgeMessage, AnswersWithTheIdAndTheValueAsGiven) {
    EXPECT_EQ(bridge_message_answer(7, true, R"({"key":"corvena"})"),
              R"({"__desk":7,"ok":true,"value":{"key":"corvena"}})");
    EXPECT_EQ(bridge_message_answer(-2, false, R"("Command x not found")"),
              R"({"__desk":-2,"ok":false,"value":"Command x not found"})");
    EXPECT_EQ(bridge_message_answer(1, true, ""), R"({"__desk":1,"ok":true,"value":null})");
}

TEST(BridgeMessage, TakesTheOriginOfTheSendingDocument) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://app.localhost/index.html?setup=1#x", "http://app.localhost"},
        {"HTTP://APP.LOCALHOST:80/", "http://app.localhost"},
        {"http://app.localhost:8080/", "http://app.localhost:8080"},
        {"http://app.localhost@evil.test/", "http://evil.test"},
        {"http://user:pw@app.localhost/", "http://app.localhost"},
        {"about:blank", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"not an address", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [address, origin] : cases) {
        EXPECT_EQ(document_origin(address), origin) << address;
    }
}

}  // namespace
}  // namespace corvena::shell
