#include "shell/bridge.hpp"

#include "core/json_writer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvena::shell {
namespace {

constexpr PackagedOrigin kPackaged{"desk", "app"};
constexpr std::string_view kStartPage = "desk://app/index.html?setup=1";

// A document of `origin` in the window `label`, whose top-level document is the start page.
BridgeCaller caller_at(std::optional<std::string> origin, std::string label = "main") {
    return {std::move(origin), std::string(kStartPage), std::move(label)};
}

struct Answer {
    bool ok;
    std::string json;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << (answer.ok ? "ok " : "err ") << answer.json;
}

class BridgeTest : public ::testing::Test {
  protected:
    // Knows one command, "known", which answers "1".
    CommandHandler handler = [this](const CommandCall& call, CommandReply& reply) {
        handled.push_back(call.command);
        if (call.command != "known") return false;
        reply.succeed("1");
        return true;
    };
    BuiltInOperations built_in{"Corvena", "1.0.0", [](std::string_view label) {
                                   std::optional<WindowMetrics> metrics;
                                   if (label == "main") {
                                       metrics = WindowMetrics{.inner_x = 20,
                                                               .inner_y = 44,
                                                               .inner_width = 2560,
                                                               .inner_height = 1640,
                                                               .outer_x = 10,
                                                               .outer_y = 0,
                                                               .outer_width = 2580,
                                                               .outer_height = 1690,
                                                               .scale_factor = 2};
                                   }
                                   return metrics;
                               }};
    std::vector<std::string> handled;

    Answer call(const BridgeCaller& caller, std::string command) {
        std::optional<Answer> answer;
        int answers = 0;
        CommandReply reply([&](bool ok, std::string json) {
            ++answers;
            answer = Answer{ok, std::move(json)};
        });
        answer_bridge_call(caller, CommandCall{.command = std::move(command)}, reply, handler,
                           built_in, kPackaged);
        EXPECT_EQ(answers, 1);
        return answer.value_or(Answer{false, "no answer"});
    }
};

const Answer kNotAllowedKnown{false, R"("Command known not allowed by ACL")"};

TEST_F(BridgeTest, RefusesEveryNameFromAnyOtherOriginOrNone) {
    const std::optional<std::string> origins[] = {
        std::nullopt,
        "",
        "null",
        "http://127.0.0.1:8000",
        "https://desk.app",
        "desk://app.",
        "desk://app:1",
        "desk://app.example",
        "desk://application",
        "http://app",
        "desk://app/",
    };
    for (const auto& origin : origins) {
        SCOPED_TRACE(origin.value_or("(none)"));
        for (const std::string name : {"known", "unknown", "plugin:app|version", "Known"}) {
            EXPECT_EQ(call(caller_at(origin), name),
                      (Answer{false, "\"Command " + name + " not allowed by ACL\""}));
        }
    }
    EXPECT_TRUE(handled.empty());
}

TEST_F(BridgeTest, PassesPackagedCallsToTheHandler) {
    EXPECT_EQ(call(caller_at("desk://app"), "known"), (Answer{true, "1"}));
    // The window does not matter for the program's commands.
    EXPECT_EQ(call(caller_at("desk://app", ""), "known"), (Answer{true, "1"}));
    EXPECT_EQ(call(caller_at("desk://app"), "unknown"),
              (Answer{false, R"("Command unknown not found")"}));
    EXPECT_EQ(call(caller_at("desk://app"), "known "),
              (Answer{false, R"("Command known  not found")"}));
    EXPECT_EQ(handled, (std::vector<std::string>{"known", "known", "unknown", "known "}));
}

TEST_F(BridgeTest, ServesBuiltInOperationsToPackagedPagesOfTheMainWindowOnly) {
    const struct {
        std::string name;
        Answer main_window;
    } cases[] = {
        {"plugin:app|name", {true, R"("Corvena")"}},
        {"plugin:app|version", {true, R"("1.0.0")"}},
        {"plugin:window|inner_size", {true, R"({"width":2560,"height":1640})"}},
        {"plugin:window|outer_size", {true, R"({"width":2580,"height":1690})"}},
        {"plugin:window|inner_position", {true, R"({"x":20,"y":44})"}},
        {"plugin:window|outer_position", {true, R"({"x":10,"y":0})"}},
        {"plugin:window|scale_factor", {true, "2"}},
        // Nothing that changes a window, and nothing unknown.
        {"plugin:window|set_size",
         {false, R"("Command plugin:window|set_size not allowed by ACL")"}},
        {"plugin:", {false, R"("Command plugin: not allowed by ACL")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(caller_at("desk://app"), c.name), c.main_window);
        EXPECT_EQ(call(caller_at("desk://app", "settings"), c.name),
                  (Answer{false, "\"Command " + c.name + " not allowed by ACL\""}));
        EXPECT_EQ(call(caller_at("http://127.0.0.1:8000"), c.name),
                  (Answer{false, "\"Command " + c.name + " not allowed by ACL\""}));
    }
    EXPECT_TRUE(handled.empty());
}

TEST_F(BridgeTest, AnswersNotFoundWithoutAHandler) {
    handler = nullptr;
    EXPECT_EQ(call(caller_at("desk://app"), "product"),
              (Answer{false, R"("Command product not found")"}));
}

TEST_F(BridgeTest, ServesPackagedDocumentsOnlyWhileTheTopDocumentIsPackaged) {
    const struct {
        std::optional<std::string> top;
        bool served;
    } cases[] = {
        {"desk://app/", true},       {"DESK://APP/index.html?setup=1#x", true},
        {std::nullopt, false},       {"", false},
        {"about:blank", false},      {"http://127.0.0.1:8000/", false},
        {"http://app/", false},      {"desk://app.evil.example/", false},
        {"desk://user@app/", false}, {"desk://app:1/", false},
        {"desk:app", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top.value_or("(none)"));
        const BridgeCaller caller{"desk://app", c.top, "main"};
        const Answer expected =
            c.served ? Answer{true, "1"} : Answer{false, R"("Command known not allowed by ACL")"};
        EXPECT_EQ(call(caller, "known"), expected);
        EXPECT_EQ(bridge_refusal(caller, "plugin:app|name", kPackaged).has_value(), !c.served);
    }
    EXPECT_EQ(handled.size(), 2u);
}

TEST(BridgeCallTest, BuildsTheCallFromTheCarriedParts) {
    const auto bytes = [](std::string_view text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    const struct {
        BridgeBody kind;
        std::string body;
        std::variant<nlohmann::json, CommandCall::Bytes> expected;
    } cases[] = {
        {BridgeBody::json, R"({"address":"https://school.test"})",
         nlohmann::json{{"address", "https://school.test"}}},
        {BridgeBody::json, "{}", nlohmann::json::object()},
        {BridgeBody::json, "null", nlohmann::json()},
        {BridgeBody::json, "[1,2]", nlohmann::json{1, 2}},
        {BridgeBody::json, "{not json", nlohmann::json()},
        {BridgeBody::json, "", nlohmann::json()},
        {BridgeBody::bytes, "{}", bytes("{}")},
        {BridgeBody::bytes, "", bytes("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto call = make_bridge_call("product", c.kind, bytes(c.body), "desk://app",
                                           {{"Content-Type", "application/json"}});
        EXPECT_EQ(call.command, "product");
        EXPECT_EQ(call.origin, "desk://app");
        EXPECT_EQ(call.body, c.expected);
        EXPECT_EQ(call.headers.size(), 1u);
    }
}

// A queue whose calls are answered when the test says so.
class BridgeQueueTest : public ::testing::Test {
  protected:
    BridgeQueue queue{[this](const CommandCall& call, CommandReply& reply) {
                          served.push_back(call.command);
                          if (call.command.starts_with("later")) {
                              pending.push_back(reply);
                          } else if (call.command != "dropped") {
                              reply.succeed(json::quote(call.command));
                          }
                          return true;
                      },
                      BuiltInOperations("Corvena", "1.0.0", nullptr), kPackaged};
    std::vector<std::string> served;
    std::vector<CommandReply> pending;
    std::vector<std::string> answers;

    void submit(std::string command, std::string top = "desk://app/") {
        queue.submit(
            CommandCall{.command = command},
            [this, command](bool, std::string text) { answers.push_back(command + "=" + text); },
            [top] {
                return BridgeCaller{"desk://app", top, "main"};
            });
    }
};

TEST_F(BridgeQueueTest, ServesOneCallAtATimeInArrivalOrder) {
    submit("first");
    submit("later");
    submit("second");
    submit("third");
    // While "later" waits for its answer, nothing after it is served.
    EXPECT_EQ(served, (std::vector<std::string>{"first", "later"}));
    EXPECT_TRUE(queue.busy());
    EXPECT_EQ(queue.waiting(), 2u);

    ASSERT_EQ(pending.size(), 1u);
    pending.front().succeed("null");
    EXPECT_EQ(answers, (std::vector<std::string>{"first=\"first\"", "later=null",
                                                 "second=\"second\"", "third=\"third\""}));
    EXPECT_FALSE(queue.busy());
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST_F(BridgeQueueTest, JudgesTheCallerWhenTheCallsTurnComes) {
    std::string top = "desk://app/";
    submit("later");
    queue.submit(
        CommandCall{.command = "next"},
        [this](bool ok, std::string text) {
            answers.push_back(std::string(ok ? "ok " : "err ") + text);
        },
        [&top] {
            return BridgeCaller{"desk://app", top, "main"};
        });
    top = "http://school.test/";
    pending.front().fail("cancelled");
    EXPECT_EQ(served, (std::vector<std::string>{"later"}));
    EXPECT_EQ(answers.back(), R"(err "Command next not allowed by ACL")");
}

TEST_F(BridgeQueueTest, ACallLeftUnansweredDoesNotStopTheQueue) {
    submit("dropped");
    submit("after");
    EXPECT_EQ(answers, (std::vector<std::string>{"dropped=\"" + std::string(UNANSWERED_TEXT) + "\"",
                                                 "after=\"after\""}));
}

}  // namespace
}  // namespace corvena::shell
