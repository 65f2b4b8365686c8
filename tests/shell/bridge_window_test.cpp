// The command bridge in the real window: who is served, who is refused, and with which texts.
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

using BridgeWindowTest = WindowTest;

const std::vector<std::string> kCommandsAndOthers = {
    "product",         "open_in_browser",    "server_certificate",       "trust_certificate",
    "no_such_command", "plugin:app|version", "plugin:window|inner_size",
};

std::string arguments_for(const std::string& name) {
    if (name == "open_in_browser" || name == "server_certificate") {
        return "{address: 'http://127.0.0.1:9/'}";
    }
    if (name == "trust_certificate") return "{derB64: 'AAAA'}";
    return "undefined";
}

// Every call that reached the command handler came from the packaged origin.
void expect_only_packaged_callers(AppSession& app) {
    for (const auto& call : app.calls()) EXPECT_EQ(call["origin"], "desk://app") << call.dump();
}

TEST_F(BridgeWindowTest, ServesThePackagedPage) {
    AppSession app(profile_);
    ASSERT_TRUE(
        app.wait_until("location.href === 'desk://app/' && document.readyState === "
                       "'complete'"));

    const auto product = Json::parse(*commands::product());
    struct Case {
        std::string name, args, expected;
    };
    const std::vector<Case> cases = {
        {"product", "undefined", Json::array({"ok", product}).dump()},
        {"product", "{unrelated: 1}", Json::array({"ok", product}).dump()},
        {"plugin:app|name", "undefined", R"(["ok","Corvena"])"},
        {"plugin:app|version", "undefined", R"(["ok","1.0.0"])"},
        {"plugin:window|inner_size", "undefined", R"(["ok",{"width":1280,"height":820}])"},
        {"plugin:window|set_size", "undefined",
         R"(["err","Command plugin:window|set_size not allowed by ACL"])"},
        {"Product", "undefined", R"(["err","Command Product not found"])"},
        {"open_in_browser", "{}",
         R"(["err","invalid args `address` for command `open_in_browser`: command open_in_browser missing required key address"])"},
        {"open_in_browser", "new Uint8Array([1, 2])",
         R"(["err","invalid args `address` for command `open_in_browser`: command open_in_browser expected a value for key address but the IPC call used a bytes payload"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args);
        const auto answer = app.eval("return " + invoke_js("window", c.name, c.args) + ";");
        // Objects compare without regard to member order.
        EXPECT_EQ(nlohmann::json(answer), nlohmann::json::parse(c.expected));
    }
    expect_only_packaged_callers(app);
    EXPECT_EQ(app.close(), 0);
}

// The calls of all the names from `window`, settling as one array of answers.
std::string call_all_js() {
    std::string js = "Promise.all([";
    for (const auto& name : kCommandsAndOthers) {
        js += invoke_js("window", name, arguments_for(name)) + ",";
    }
    return js + "])";
}

Json refusals() {
    Json all = Json::array();
    for (const auto& name : kCommandsAndOthers) {
        all.push_back(Json::array({"err", "Command " + name + " not allowed by ACL"}));
    }
    return all;
}

// A school page, a frame of its own inside it, and a school frame inside the start page are
// refused every command, known or not, and every built-in operation; nothing reaches the handler.
TEST_F(BridgeWindowTest, RefusesEveryCallFromOtherOrigins) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const auto calls_before = app.calls().size();

    // Within the start page, the school frame reports its answers to the page.
    const std::string reporter =
        "<script>" + call_all_js() + ".then(a => parent.postMessage(a, '*'))</script>";
    app.eval(
        "window.frameAnswers = []; "
        "addEventListener('message', e => frameAnswers.push(e.data)); "
        "const f = document.createElement('iframe'); f.src = " +
        Json(FakeSchool::page(school().http(), reporter)).dump() + "; document.body.append(f);");
    ASSERT_TRUE(app.wait_until("window.frameAnswers.length === 1"));
    EXPECT_EQ(app.eval("return window.frameAnswers[0];"), refusals());

    app.open(FakeSchool::page(
        school().http(), "<iframe id='own' src='" +
                             FakeSchool::page(school().http(), "<p>frame</p>") + "'></iframe>"));
    ASSERT_TRUE(app.wait_until("document.getElementById('own').contentDocument.body"));
    EXPECT_EQ(app.eval("return " + call_all_js() + ";"), refusals());
    EXPECT_EQ(app.eval("const window = document.getElementById('own').contentWindow; return " +
                       call_all_js() + ";"),
              refusals());

    // A request that carries no origin (no-cors) is refused without being read.
    const auto opaque = app.eval(
        "const r = await fetch('deskipc://localhost/product', "
        "{method: 'POST', mode: 'no-cors', body: '{}'}); return r.type;");
    EXPECT_EQ(opaque, "opaque");

    EXPECT_EQ(app.calls().size(), calls_before);
    expect_only_packaged_callers(app);
    EXPECT_EQ(app.close(), 0);
}

// Calls made by a school page just before it navigates away are judged by the page that made
// them, also when the window goes on to the start page.
TEST_F(BridgeWindowTest, DoesNotServeAPageThatNavigatesWhileCalling) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    for (const auto& destination :
         {std::string("desk://app/index.html"), FakeSchool::page(school().http(), "<p>next</p>")}) {
        SCOPED_TRACE(destination);
        std::string script;
        for (const auto& name : kCommandsAndOthers) {
            script += "window.__DESK_BRIDGE.core.invoke('" + name + "', " + arguments_for(name) +
                      ").catch(() => {});";
        }
        script += "location.replace(" + Json(destination).dump() + ");";
        app.open(FakeSchool::page(school().http(), "<p>leaving</p>"));
        app.eval(script);
        ASSERT_TRUE(app.wait_until("location.href === " + Json(destination).dump() +
                                   " && document.readyState === 'complete'"));
    }
    // Give late deliveries their chance before looking.
    app.eval("await new Promise(r => setTimeout(r, 1000));");
    expect_only_packaged_callers(app);
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
