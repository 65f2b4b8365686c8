// The command bridge in the real window: who is served, who is refused, and with which texts.
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "bridge_refusals.hpp"
#include "commands/commands.hpp"
#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

using BridgeWindowTest = WindowTest;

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

namespace refusals = bridge_refusals;

// The calls of every refused name through the bridge of `target`, settling as one array of
// answers.
std::string call_all_js(const std::string& target = "window") {
    std::string js = "Promise.all([";
    for (const auto& n : refusals::kNames) {
        js += invoke_js(target, std::string(n.name), std::string(n.arguments)) + ",";
    }
    return js + "])";
}

Json all_refused() {
    Json all = Json::array();
    for (const auto& n : refusals::kNames) {
        all.push_back(Json::array({"err", refusals::refusal_text(n.name)}));
    }
    return all;
}

// Every caller of the refusal table is refused every name with the refusal text, and none of
// their calls reaches the command handler.
TEST_F(BridgeWindowTest, RefusesEveryCallerOfTheRefusalTable) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const auto open_start_page = [&] {
        app.open("desk://app/");
        return app.wait_for_start_page_screen();
    };

    for (const auto& caller : refusals::kCallers) {
        SCOPED_TRACE(caller.description);
        // Set when the scene is ready, so that the start page's own calls are not counted.
        std::size_t calls_before = app.calls().size();
        switch (caller.kind) {
            case refusals::Caller::school_page:
                app.open(FakeSchool::page(school().http(), "<p>school</p>"));
                calls_before = app.calls().size();
                EXPECT_EQ(app.eval("return " + call_all_js() + ";"), all_refused());
                break;

            case refusals::Caller::school_page_frame:
                app.open(FakeSchool::page(school().http(),
                                          "<iframe id='own' src='" +
                                              FakeSchool::page(school().http(), "<p>frame</p>") +
                                              "'></iframe>"));
                ASSERT_TRUE(app.wait_until("document.getElementById('own').contentDocument.body"));
                calls_before = app.calls().size();
                EXPECT_EQ(app.eval("const f = document.getElementById('own').contentWindow; "
                                   "return " +
                                   call_all_js("f") + ";"),
                          all_refused());
                break;

            case refusals::Caller::school_frame_in_start_page: {
                ASSERT_TRUE(open_start_page());
                calls_before = app.calls().size();
                // The school frame reports its answers to the start page.
                const std::string reporter =
                    "<script>" + call_all_js() + ".then(a => parent.postMessage(a, '*'))</script>";
                app.eval(
                    "window.frameAnswers = []; "
                    "addEventListener('message', e => frameAnswers.push(e.data)); "
                    "const f = document.createElement('iframe'); f.src = " +
                    Json(FakeSchool::page(school().http(), reporter)).dump() +
                    "; document.body.append(f);");
                ASSERT_TRUE(app.wait_until("window.frameAnswers.length === 1"));
                EXPECT_EQ(app.eval("return window.frameAnswers[0];"), all_refused());
                break;
            }

            case refusals::Caller::packaged_frame_in_school_page: {
                // The engine never loads a packaged document in a frame (may_load_document): the
                // frame keeps the school page's own empty document, which the page can reach.
                const std::string framed = "desk://app/index.html?framed";
                app.open(FakeSchool::page(school().http(),
                                          "<iframe id='packaged' src='" + framed + "'></iframe>"));
                EXPECT_TRUE(app.wait_until(
                    "document.getElementById('packaged').contentDocument !== null && "
                    "!document.getElementById('packaged').contentWindow.location.href"
                    ".startsWith('desk:')",
                    "the framed packaged page staying out"));
                for (const auto& resource : app.resources()) {
                    if (resource["uri"] == framed) {
                        EXPECT_NE(resource["outcome"], "finished");
                    }
                }
                break;
            }

            case refusals::Caller::no_origin: {
                // A no-cors fetch from the start page names no caller. Its answer is opaque to the
                // page: that no call reaches the handler shows the refusal.
                ASSERT_TRUE(open_start_page());
                calls_before = app.calls().size();
                std::string js = "return Promise.all([";
                for (const auto& n : refusals::kNames) {
                    js += "fetch('deskipc://localhost/' + encodeURIComponent(" +
                          Json(n.name).dump() +
                          "), {method: 'POST', mode: 'no-cors', body: " + Json(n.arguments).dump() +
                          "}).then(r => r.type),";
                }
                const auto types = app.eval(js + "]);");
                EXPECT_EQ(types,
                          Json(std::vector<std::string>(std::size(refusals::kNames), "opaque")));
                break;
            }

            case refusals::Caller::packaged_page_navigating_away:
                // A packaged page's calls sent just before it navigates may reach the host before
                // the navigation starts, and are then served by right. What GTK asserts is a
                // school page's: calls sent just before location.replace, to the start page and
                // to another school page, are judged by the page that made them.
                for (const auto& destination : {std::string("desk://app/index.html"),
                                                FakeSchool::page(school().http(), "<p>next</p>")}) {
                    SCOPED_TRACE(destination);
                    std::string script;
                    for (const auto& n : refusals::kNames) {
                        script += "window.__DESK_BRIDGE.core.invoke(" + Json(n.name).dump() + ", " +
                                  std::string(n.arguments) + ").catch(() => {});";
                    }
                    script += "location.replace(" + Json(destination).dump() + ");";
                    app.open(FakeSchool::page(school().http(), "<p>leaving</p>"));
                    app.eval(script);
                    ASSERT_TRUE(app.wait_until("location.href === " + Json(destination).dump() +
                                               " && document.readyState === 'complete'"));
                }
                // The start page calls for itself: only packaged callers may have been served.
                // Late deliveries get their chance before looking.
                app.eval("await new Promise(r => setTimeout(r, 1000));");
                calls_before = app.calls().size();
                break;

            case refusals::Caller::look_alike_origin:
                for (const auto& address : refusals::look_alike_addresses("desk", "app")) {
                    SCOPED_TRACE(address);
                    // No page here can have this origin: no server of ours answers it, and
                    // looking its host up would leave the loopback.
                    if (address == "https://app/") continue;
                    // The packaged scheme answers the desk:// look-alikes with its 404 page;
                    // about:blank and data: documents have opaque origins.
                    app.open(address);
                    EXPECT_EQ(app.eval("return " + call_all_js() + ";"), all_refused());
                }
                break;
        }
        EXPECT_EQ(app.calls().size(), calls_before);
        expect_only_packaged_callers(app);
    }
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
