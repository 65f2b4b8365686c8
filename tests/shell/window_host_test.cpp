// The window host's decisions, with an engine that only records: bridge admission, failed loads,
// closing, and where a window opens.
#include "shell/window_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_engine.hpp"
#include "shell/restore_plan.hpp"
#include "shell/window_state_keeper.hpp"

namespace corvena::shell {
namespace {

using corvena::testing::FakeEngine;

class WindowHostTest : public ::testing::Test {
  protected:
    // Both windows start on packaged pages. The host judges a call by the page its window shows as
    // well as by the call's origin, so a test turns main into a school page by changing its
    // address.
    void SetUp() override {
        ASSERT_TRUE(host.create_window({.label = "main", .url = "desk://app/"}));
        ASSERT_TRUE(host.create_window({.label = "other", .url = "desk://app/"}));
        main().address = "desk://app/index.html";
        engine.windows["other"]->address = "desk://app/";
    }

    corvena::testing::FakeWindow& main() { return *engine.windows["main"]; }

    // The answer to one call, and whether its body was read.
    struct Outcome {
        std::string answer;
        bool body_read = false;
    };
    // Plays the engine's part for one call: hands the host a way to read the body and a way to
    // answer. The record of whether the body was read shows if admission came first.
    Outcome call(const CallSource& source, std::string command, std::size_t body_size = 2) {
        Outcome outcome;
        host.bridge_call(
            source, std::move(command),
            [&](std::size_t limit) -> std::optional<CommandCall> {
                outcome.body_read = true;
                // A body of exactly the limit passes; one byte more gives no call at all, which
                // the host answers as too large.
                if (body_size > limit) return std::nullopt;
                // Empty, though the handler sees the command and origin: the host fills them in
                // from its own arguments and not from the body.
                return CommandCall{};
            },
            [&](bool ok, std::string json) { outcome.answer = (ok ? "ok " : "err ") + json; });
        return outcome;
    }

    FakeEngine engine;
    std::vector<std::string> handled;
    std::vector<CommandReply> later;
    // Declared after what it uses: it is built on the engine and is destroyed before the engine
    // and the lists its handler writes to.
    WindowHost host{{.product_name = "Corvena", .brand_color = "#1e2a78", .version = "1.0.0"},
                    engine,
                    [this](const CommandCall& call, CommandReply& reply) {
                        // Recorded before the name is looked at, so an unknown command shows up as
                        // well.
                        handled.push_back(call.command + " from " + call.origin);
                        if (call.command == "later") {
                            // The kept copy lets a test finish the call when it chooses; until
                            // then the call counts as running.
                            later.push_back(reply);
                        } else if (call.command == "known") {
                            reply.succeed("1");
                        } else {
                            return false;
                        }
                        return true;
                    },
                    nullptr};
};

TEST_F(WindowHostTest, AdmitsCallsOnceBeforeReadingTheirBody) {
    const std::string not_allowed = R"(err "Command known not allowed by ACL")";
    struct Case {
        const char* what;
        CallSource source;
        std::string command;
        std::string answer;
    };
    // The look-alike origin starts with the packaged one, so comparing only the beginning would
    // admit it. The frame that went has the right label and origin and is refused by its third
    // member alone, which returns false.
    const Case cases[] = {
        {"packaged caller", {"main", "desk://app"}, "known", "ok 1"},
        {"unknown name", {"main", "desk://app"}, "nope", R"(err "Command nope not found")"},
        {"no origin", {"main"}, "known", not_allowed},
        {"school origin", {"main", "https://school.test"}, "known", not_allowed},
        {"look-alike origin", {"main", "desk://app.evil"}, "known", not_allowed},
        {"not our window", {"", "desk://app"}, "known", not_allowed},
        {"a window that never was", {"gone", "desk://app"}, "known", not_allowed},
        {"a frame that went", {"main", "desk://app", [] { return false; }}, "known", not_allowed},
        {"built-in from main", {"main", "desk://app"}, "plugin:app|name", R"(ok "Corvena")"},
        {"built-in elsewhere",
         {"other", "desk://app"},
         "plugin:app|name",
         R"(err "Command plugin:app|name not allowed by ACL")"},
        {"window query",
         {"main", "desk://app"},
         "plugin:window|inner_size",
         R"(ok {"width":1280,"height":820})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = call(c.source, c.command);
        EXPECT_EQ(outcome.answer, c.answer);
        // Only a refused call leaves its body unread. For "nope" the body is read, since the name
        // is looked up after admission.
        EXPECT_EQ(outcome.body_read, c.answer.find("not allowed") == std::string::npos);
    }
    // A school page in the window: no call from any origin, built-in ones included.
    main().address = "https://school.test/notes";
    // The origin is still the packaged one; only the page in the window has changed.
    for (const auto* command : {"known", "plugin:app|name"}) {
        const auto outcome = call({"main", "desk://app"}, command);
        EXPECT_EQ(outcome.answer,
                  std::string(R"(err "Command )") + command + R"( not allowed by ACL")");
        EXPECT_FALSE(outcome.body_read);
    }
    // Refused calls never get here, and the plugin ones do not either: the host answers those
    // itself.
    EXPECT_EQ(handled, (std::vector<std::string>{"known from desk://app", "nope from desk://app"}));
}

TEST_F(WindowHostTest, RefusesABodyOverTheLimitWithoutServingIt) {
    EXPECT_EQ(call({"main", "desk://app"}, "known", MAX_BRIDGE_BODY).answer, "ok 1");
    const auto outcome = call({"main", "desk://app"}, "known", MAX_BRIDGE_BODY + 1);
    EXPECT_EQ(outcome.answer, R"(err "Command known arguments are too large")");
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(WindowHostTest, JudgesAWaitingCallAgainWhenItsTurnComes) {
    const auto first = call({"main", "desk://app"}, "later");
    Outcome second;
    host.bridge_call(
        {"main", "desk://app"}, "known", [](std::size_t) { return CommandCall{}; },
        [&](bool ok, std::string json) { second.answer = (ok ? "ok " : "err ") + json; });
    EXPECT_EQ(second.answer, "");  // waits for the first
    main().address = "https://school.test/";
    ASSERT_EQ(later.size(), 1u);
    // Ending the first call gives the second its turn. It was made from a packaged page, but the
    // window shows a school page by now, so it is refused without reaching the handler.
    later.front().succeed("null");
    EXPECT_EQ(second.answer, R"(err "Command known not allowed by ACL")");
    EXPECT_EQ(handled, (std::vector<std::string>{"later from desk://app"}));
}

TEST_F(WindowHostTest, ShowsItsPageForFailedLoadsOfSchoolPagesOnly) {
    // Pages over http and https get the host's page; the packaged page, ftp and about:blank are
    // left to the engine.
    const struct {
        const char* address;
        LoadFailure failure;
        const char* shown;  // null: the engine's own handling
    } cases[] = {
        {"https://school.test/notes?id=7", LoadFailure::unreachable, "unreachable"},
        {"http://192.168.1.10/", LoadFailure::unreachable, "unreachable"},
        {"https://school.test/", LoadFailure::untrusted_certificate, "untrusted-certificate"},
        {"desk://app/index.html", LoadFailure::unreachable, nullptr},
        {"ftp://school.test/", LoadFailure::unreachable, nullptr},
        {"about:blank", LoadFailure::unreachable, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The cases share one window, so documents from the case before must go.
        main().documents.clear();
        EXPECT_EQ(host.load_failed("main", c.address, c.failure), c.shown != nullptr);
        if (!c.shown) {
            EXPECT_TRUE(main().documents.empty());
            continue;
        }
        ASSERT_EQ(main().documents.size(), 1u);
        const auto& [html, address] = main().documents.front();
        EXPECT_EQ(address, c.address);  // retrying retries the whole address
        EXPECT_NE(html.find(std::string("data-failure=\"") + c.shown + "\""), std::string::npos);
        EXPECT_NE(html.find("Cannot open the system right now"), std::string::npos);
        EXPECT_NE(html.find("#1e2a78"), std::string::npos);
    }
    EXPECT_FALSE(host.load_failed("gone", "https://school.test/", LoadFailure::unreachable));
}

// A host with a keeper whose file is in a folder of its own, and the windows "main" and "other".
struct KeptWindows {
    // EXPECT and not ASSERT: a fatal assertion returns from the function in a way that a
    // constructor does not allow.
    KeptWindows() {
        EXPECT_TRUE(host.create_window({.label = "main"}));
        EXPECT_TRUE(host.create_window({.label = "other"}));
    }
    ~KeptWindows() { std::filesystem::remove_all(folder); }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("corvena-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The order of the members counts: the keeper needs the folder, the host needs the engine and
    // the keeper, and the tests unpack all four by position.
    WindowStateKeeper keeper{folder / "state.json"};
    FakeEngine engine;
    WindowHost host{{}, engine, nullptr, &keeper};
};

TEST_F(WindowHostTest, ClosesInOrderAndEndsWithTheLastWindow) {
    KeptWindows kept_windows;
    auto& [folder, keeper, kept, closing] = kept_windows;
    auto* window = kept.windows["main"];
    window->saved_state = {.size = WindowSize{700, 600}};
    closing.window_closing("main");
    // What the window tells once it is going no longer counts.
    window->saved_state = {.size = WindowSize{1, 1}};
    // The state is taken at the first notice, so 700 by 600 stays and 1 by 1 is ignored.
    closing.window_closing("main");
    closing.window_closed("main");
    EXPECT_EQ(keeper.saved("main"), (WindowState{.size = WindowSize{700, 600}}));
    EXPECT_EQ(closing.window("main"), nullptr);
    // The window "other" is still open, so the app goes on.
    EXPECT_EQ(kept.quits, 0);
    // Closed without being asked first: recorded all the same.
    closing.window_closed("other");
    // No state was set for this window, so 640 by 600 is what the fake reports by itself.
    EXPECT_EQ(keeper.saved("other"), (WindowState{.size = WindowSize{640, 600}}));
    EXPECT_EQ(kept.quits, 1);
    // A label in use is refused.
    ASSERT_TRUE(closing.create_window({.label = "again"}));
    EXPECT_FALSE(closing.create_window({.label = "again"}));
}

TEST(WindowHostSession, EndsByTheSessionWithEveryStateSavedAndRaisesItsMainWindowWhenStartedAgain) {
    KeptWindows kept_windows;
    auto& [folder, keeper, engine, host] = kept_windows;
    host.started_again();
    EXPECT_EQ(engine.windows["main"]->presented, 1);
    EXPECT_EQ(engine.windows["other"]->presented, 0);

    engine.windows["other"]->saved_state = {.size = WindowSize{500, 600}};
    host.end_session();
    EXPECT_EQ(engine.quits, 1);
    // On the disk already: the process may end at any moment now.
    const WindowStateKeeper saved(folder / "state.json");
    // Read by a second keeper from the file, so the values cannot come from the first one's
    // memory.
    EXPECT_EQ(saved.saved("main"), (WindowState{.size = WindowSize{640, 600}}));
    EXPECT_EQ(saved.saved("other"), (WindowState{.size = WindowSize{500, 600}}));
}

TEST(RestorePlan, PlacesWithinMinimumsAndMonitors) {
    const WindowSize fallback{1280, 820}, minimum{380, 560};
    const Rectangle monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // Sizes are raised one dimension at a time: 100 by 900 becomes 380 by 900. The monitors end at
    // x 3200, so a window 800 wide saved at 5000 goes to 2400 and keeps its y of 100. The last
    // case has no saved size and gets the fallback, and its being hidden is dropped.
    const struct {
        const char* what;
        std::optional<WindowState> saved;
        WindowPlacement placement;
    } cases[] = {
        {"first start", std::nullopt, {.size = {1280, 820}}},
        {"saved size", WindowState{.size = WindowSize{900, 700}}, {.size = {900, 700}}},
        {"below the minimum", WindowState{.size = WindowSize{100, 900}}, {.size = {380, 900}}},
        {"on the second monitor",
         WindowState{.size = WindowSize{800, 600}, .position = WindowPosition{2000, 100}},
         {.size = {800, 600}, .position = WindowPosition{2000, 100}}},
        {"on a monitor that has gone",
         WindowState{.size = WindowSize{800, 600}, .position = WindowPosition{5000, 100}},
         {.size = {800, 600}, .position = WindowPosition{2400, 100}}},
        {"states as saved, hidden shown",
         WindowState{.maximized = true, .visible = false, .decorated = false, .fullscreen = true},
         {.size = {1280, 820}, .maximized = true, .fullscreen = true, .decorated = false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan_restore(c.saved, fallback, minimum, monitors), c.placement) << c.what;
    }
}

}  // namespace
}  // namespace corvena::shell
