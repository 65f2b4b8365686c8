#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvena::shell {
namespace {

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
                           built_in);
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
            EXPECT_EQ(call({origin, "main"}, name),
                      (Answer{false, "\"Command " + name + " not allowed by ACL\""}));
        }
    }
    EXPECT_TRUE(handled.empty());
}

TEST_F(BridgeTest, PassesPackagedCallsToTheHandler) {
    EXPECT_EQ(call({"desk://app", "main"}, "known"), (Answer{true, "1"}));
    // The window does not matter for the program's commands.
    EXPECT_EQ(call({"desk://app", ""}, "known"), (Answer{true, "1"}));
    EXPECT_EQ(call({"desk://app", "main"}, "unknown"),
              (Answer{false, R"("Command unknown not found")"}));
    EXPECT_EQ(call({"desk://app", "main"}, "known "),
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
        EXPECT_EQ(call({"desk://app", "main"}, c.name), c.main_window);
        EXPECT_EQ(call({"desk://app", "settings"}, c.name),
                  (Answer{false, "\"Command " + c.name + " not allowed by ACL\""}));
        EXPECT_EQ(call({"http://127.0.0.1:8000", "main"}, c.name),
                  (Answer{false, "\"Command " + c.name + " not allowed by ACL\""}));
    }
    EXPECT_TRUE(handled.empty());
}

TEST_F(BridgeTest, AnswersNotFoundWithoutAHandler) {
    handler = nullptr;
    EXPECT_EQ(call({"desk://app", "main"}, "product"),
              (Answer{false, R"("Command product not found")"}));
}

}  // namespace
}  // namespace corvena::shell
