// School pages as an attacker would write them, in the real window: framing the packaged pages,
// racing navigations, confirmations that pile up, and calls the bridge cannot send.
#include <algorithm>
#include <string>
#include <vector>

#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

using HostilePagesTest = WindowTest;

constexpr const char* kStart = "desk://app/index.html";

bool is_packaged(const Json& address) {
    return address.is_string() && address.get<std::string>().starts_with("desk://app/");
}

// Every call that reached the command handler came from a packaged document while the window
// showed a packaged page.
void expect_only_packaged_calls(AppSession& app) {
    for (const auto& call : app.calls()) {
        EXPECT_EQ(call["origin"], "desk://app") << call.dump();
        EXPECT_TRUE(is_packaged(call["top"])) << call.dump();
    }
}

TEST_F(HostilePagesTest, ASchoolPageCannotFrameOrLoadThePackagedPages) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const auto calls_before = app.calls().size();

    // The start page and the setup page, framed at the top of a school page, inside a school
    // frame, and through a redirect.
    const std::string redirect = school().http() + "/__test/redirect?to=" +
                                 percent_encoded(std::string(kStart) + "?setup=1");
    const std::string nested = FakeSchool::page(
        school().http(), "<iframe src='" + std::string(kStart) + "?setup=1'></iframe>");
    std::string frames;
    for (const auto& address :
         {std::string(kStart), std::string(kStart) + "?setup=1", nested, redirect}) {
        frames += "<iframe src='" + address + "'></iframe>";
    }
    const auto resources_before = app.resources().size();
    app.open(FakeSchool::page(school().http(), frames));
    // Each framed packaged page (the one in the school frame included) ends, refused.
    const auto framed_packaged = [&] {
        Json loads = Json::array();
        const auto resources = app.resources();
        for (std::size_t i = resources_before; i < resources.size(); ++i) {
            if (is_packaged(resources[i]["uri"])) loads.push_back(resources[i]["outcome"]);
        }
        return loads;
    };
    ASSERT_TRUE(app.wait_for([&] {
        const auto loads = framed_packaged();
        return loads.size() >= 3 && std::ranges::count(loads, Json("loading")) == 0;
    })) << framed_packaged().dump();
    for (const auto& outcome : framed_packaged()) EXPECT_EQ(outcome, "failed");

    // Not even the start page may frame a packaged page.
    app.open(kStart);
    ASSERT_TRUE(app.wait_until("document.readyState === 'complete'"));
    const auto before_own = app.resources().size();
    app.eval(
        "const f = document.createElement('iframe'); f.src = 'desk://app/index.html?frame';"
        "document.body.append(f);");
    ASSERT_TRUE(app.wait_for([&] {
        const auto resources = app.resources();
        return resources.size() > before_own && resources.back()["outcome"] != "loading";
    }));
    EXPECT_EQ(app.resources().back(),
              Json({{"uri", "desk://app/index.html?frame"}, {"outcome", "failed"}}));
    EXPECT_EQ(app.eval("return (await " + invoke_js("window", "product") + ")[0];"), "ok");
    const auto calls = app.calls();
    for (std::size_t i = calls_before; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i]["top"], std::string(kStart)) << calls[i].dump();
    }
    expect_only_packaged_calls(app);
    EXPECT_EQ(app.close(), 0);
}

// The start page keeps calling while the window leaves it for a school page that is slow to
// answer: once the navigation has started, no call is served any more.
TEST_F(HostilePagesTest, NoCallIsServedOnceTheWindowIsLeavingThePackagedPage) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    school().get("/__fake/mode?mode=slow&delay=1500");
    // A call that travels to the UI process (the driver answers it without opening anything).
    app.eval("setInterval(() => " +
             invoke_js("window", "open_in_browser", "{address: 'https://school.example/'}") +
             ", 5); location.href = " + Json(school().http() + "/").dump() + ";");
    ASSERT_TRUE(app.wait_until("location.href === " + Json(school().http() + "/").dump() +
                               " && document.readyState === 'complete'"));
    expect_only_packaged_calls(app);
    EXPECT_EQ(app.close(), 0);
}

// Probes the school's https address from the start page, as the setup page does before trusting:
// the probe's answer, whose der_b64 the trust call takes.
Json probe_school(AppSession& app, FakeSchool& school) {
    const auto probed = app.eval("return " +
                                 invoke_js("window", "server_certificate",
                                           "{address: " + Json(school.https()).dump() + "}") +
                                 ";");
    EXPECT_EQ(probed[0], "ok") << probed.dump();
    return probed[1];
}

std::string settled_js(const std::string& name, const std::string& args) {
    return "(" + invoke_js("window", name, args) + ").then(a => (window.settled.push('" + name +
           "'), a))";
}

// Two trust calls (a double click) and a call behind them: one dialog, answers in order.
TEST_F(HostilePagesTest, ConfirmationsComeOneAtATimeAndCallsWaitTheirTurn) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const auto probed = probe_school(app, school());
    ASSERT_TRUE(probed.is_object());
    const std::string trust_args = "{derB64: " + probed["der_b64"].dump() + "}";
    app.eval("window.settled = []; window.answers = Promise.all([" +
             settled_js("trust_certificate", trust_args) + "," +
             settled_js("trust_certificate", trust_args) + "," +
             settled_js("server_certificate", "{address: " + Json(school().https()).dump() + "}") +
             "]);");

    ASSERT_TRUE(app.wait_for([&] { return app.dialogs().size() == 1; }));
    const auto dialog = app.dialogs()[0];
    EXPECT_NE(dialog["secondary"].get<std::string>().find("127.0.0.1"), std::string::npos);
    EXPECT_NE(dialog["secondary"].get<std::string>().find(probed["sha256"].get<std::string>()),
              std::string::npos);
    // While the user decides, the window goes on and nothing behind the question is answered.
    EXPECT_EQ(app.eval("return window.settled;"), Json::array());

    ASSERT_EQ(app.request({{"op", "respond"}, {"accept", true}})["ok"], true);
    const auto answers = app.eval("return await window.answers;");
    EXPECT_EQ(answers[0], Json::array({"ok", nullptr}));
    EXPECT_EQ(answers[1], Json::array({"ok", nullptr}));
    EXPECT_EQ(answers[2][0], "ok");
    EXPECT_EQ(app.eval("return window.settled;"),
              Json::array({"trust_certificate", "trust_certificate", "server_certificate"}));
    EXPECT_TRUE(app.dialogs().empty()) << "the second call asked again";
    EXPECT_EQ(app.close(), 0);
}

// The page that asked goes away: the question goes with it, counted as cancelled.
TEST_F(HostilePagesTest, AConfirmationEndsWithThePageThatAsked) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const auto probed = probe_school(app, school());
    ASSERT_TRUE(probed.is_object());
    app.eval(
        invoke_js("window", "trust_certificate", "{derB64: " + probed["der_b64"].dump() + "}") +
        ";");
    ASSERT_TRUE(app.wait_for([&] { return app.dialogs().size() == 1; }));

    app.open(FakeSchool::page(school().http(), "<p>elsewhere</p>"));
    ASSERT_TRUE(app.wait_for([&] { return app.dialogs().empty(); }));
    EXPECT_FALSE(app.request({{"op", "respond"}, {"accept", true}})["ok"]);
    EXPECT_FALSE(std::filesystem::exists(profile_.root() / "data" / "com.dravik.corvena.desk" /
                                         "trusted-certificates") &&
                 !std::filesystem::is_empty(profile_.root() / "data" / "com.dravik.corvena.desk" /
                                            "trusted-certificates"));
    EXPECT_EQ(app.close(), 0);
}

// The bridge object never throws, and answers what it cannot carry with a text.
TEST_F(HostilePagesTest, CallsThatCannotBeSentOrAreTooLargeRejectWithAText) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'\\uD800'", R"(["err","Invalid command name"])"},
        {"'pro\\u0000duct'", R"(["err","Invalid command name"])"},
        {"{toString() { throw new Error('no'); }}", R"(["err","Invalid command name"])"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const auto answer = app.eval("try { return await window.__DESK_BRIDGE.core.invoke(" + name +
                                     ").then(v => ['ok', v], e => ['err', e]); } catch (e) { "
                                     "return ['threw', String(e)]; }");
        EXPECT_EQ(answer, Json::parse(expected));
    }
    EXPECT_EQ(app.eval("const a = {}; a.self = a; return await " +
                       invoke_js("window", "product", "a") + ";"),
              Json::array({"err", "Invalid arguments"}));
    EXPECT_EQ(
        app.eval("return await " +
                 invoke_js("window", "server_certificate", "{address: 'x'.repeat(300 * 1024)}") +
                 ";"),
        Json::array({"err", "Command server_certificate arguments are too large"}));
    // A large call from a school page is refused for who sent it.
    app.open(FakeSchool::page(school().http(), "<p>school</p>"));
    EXPECT_EQ(app.eval("return await " +
                       invoke_js("window", "product", "{pad: 'x'.repeat(32 * 1024 * 1024)}") + ";"),
              Json::array({"err", "Command product not allowed by ACL"}));
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
