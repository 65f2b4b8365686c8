/*
 * Tests parse through its results alone: well-formed lines against the exact Action, malformed
 * lines that must give an error and no step, and a mixed text for order and line numbers. Steps
 * are compared with their defaulted operator==, so a new field takes part in the comparison
 * without a change here.
 */
#include "scenario.hpp"

#include <gtest/gtest.h>

namespace corvena::standin::scenario {
namespace {

// Besides the plain forms, the cases cover tabs and blanks around words, blanks kept inside JSON,
// names and titles, an empty frame name, a context left out or 0, negative positions and a
// trailing carriage return.
TEST(StandinScenarioTest, ReadsEachKindOfStep) {
    const struct {
        std::string_view line;
        Action action;
    } cases[] = {
        {"message http://app.localhost {\"id\": 1, \"a\": [1, 2]}",
         Message{"http://app.localhost", "{\"id\": 1, \"a\": [1, 2]}"}},
        {"message - \"text\"", Message{std::nullopt, "\"text\""}},
        {"  message\thttp://h   {} ", Message{"http://h", "{}"}},
        {"navigate https://school.example/start", Navigate{"https://school.example/start"}},
        {"navigation-starting https://school.example/x",
         NavigationStarting{"https://school.example/x"}},
        {"navigation-failed https://school.example/ 7",
         NavigationFailed{"https://school.example/", 7}},
        {"frame", Frame{""}},
        {"frame report frame", Frame{"report frame"}},
        {"frame-message 2 - {\"x\":1}", FrameMessage{2, std::nullopt, "{\"x\":1}"}},
        {"frame-message 1 https://school.example [1]",
         FrameMessage{1, "https://school.example", "[1]"}},
        {"frame-destroyed 3", FrameDestroyed{3}},
        {"request http://app.localhost/a.js", Request{"http://app.localhost/a.js", 1}},
        {"request http://app.localhost/a.js 6", Request{"http://app.localhost/a.js", 6}},
        {"request http://app.localhost/a.js 0", Request{"http://app.localhost/a.js", 0}},
        {"new-window https://elsewhere.example/", NewWindow{"https://elsewhere.example/"}},
        {"window", Window{}},
        {"resize 800 600", Resize{800, 600}},
        {"move -20 30", Move{-20, 30}},
        {"maximize", Maximize{}},
        {"restore", Restore{}},
        {"title A  page  title", Title{"A  page  title"}},
        {"close\r", Close{}},
    };
    for (const auto& c : cases) {
        const Scenario scenario = parse(c.line);
        // ASSERT and not EXPECT, since steps[0] below must not be read from an empty list. It ends
        // the whole test at the first such case, and the streamed line tells which one it was.
        ASSERT_EQ(scenario.steps.size(), 1u) << c.line;
        EXPECT_TRUE(scenario.errors.empty()) << c.line;
        // Equal only if the type of step and all its fields agree.
        EXPECT_EQ(scenario.steps[0].action, c.action) << c.line;
    }
}

// The lines cover unknown commands, missing arguments, numbers that are malformed or out of range,
// and extra text at the end. "6oo" ends in letters, and "Navigate" differs from the command by its
// case alone.
TEST(StandinScenarioTest, ReportsLinesThatAreNoSteps) {
    for (const std::string_view line : {
             "jump http://h",
             "message",
             "message http://h",
             "navigate",
             "navigate http://a http://b",
             "frame-message x http://h {}",
             "frame-message 0 http://h {}",
             "frame-message 1 http://h",
             "frame-destroyed",
             "request",
             "request http://h one",
             "request http://h -1",
             "request http://h 1 2",
             "navigation-failed http://h",
             "resize 800",
             "resize 800 6oo",
             "move 1 2 3",
             "window now",
             "close please",
             "Navigate http://h",
         }) {
        const Scenario scenario = parse(line);
        EXPECT_TRUE(scenario.steps.empty()) << line;
        ASSERT_EQ(scenario.errors.size(), 1u) << line;
        // Each case is a single line, so its number is 1.
        EXPECT_EQ(scenario.errors[0].line, 1) << line;
        EXPECT_FALSE(scenario.errors[0].reason.empty()) << line;
    }
}

TEST(StandinScenarioTest, KeepsTheOrderAndLineNumbersAndSkipsCommentsAndBlankLines) {
    const Scenario scenario = parse(
        "# start\r\n"
        "\r\n"
        "message - 1\r\n"
        "   # indented comment\n"
        "bogus\n"
        "\t\n"
        "close");
    ASSERT_EQ(scenario.steps.size(), 2u);
    EXPECT_EQ(scenario.steps[0].line, 3);
    // The stored text has lost its carriage return.
    EXPECT_EQ(scenario.steps[0].text, "message - 1");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(scenario.steps[0].action, (Action{Message{std::nullopt, "1"}}));
    EXPECT_EQ(scenario.steps[1].line, 7);
    EXPECT_EQ(scenario.steps[1].action, Action{Close{}});
    // The bad line stands between two good ones and must not cost the step after it.
    ASSERT_EQ(scenario.errors.size(), 1u);
    EXPECT_EQ(scenario.errors[0].line, 5);
    EXPECT_EQ(scenario.errors[0].text, "bogus");
}

}  // namespace
}  // namespace corvena::standin::scenario
