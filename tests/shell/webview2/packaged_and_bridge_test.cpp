// The Windows app on the stand-in engine: the packaged origin's files, and who the bridge answers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../bridge_refusals.hpp"
#include "app_run.hpp"
#include "support/windows_test_support.hpp"

namespace corvena::testing {
namespace {

std::string ui_file(std::string_view name) {
    return read_file(path_from_utf8(std::string(CORVENA_SOURCE_DIR) + "/ui/" + std::string(name)));
}

TEST(WebView2PackagedFiles, ServesTheStartPageFilesWithTheirTypesAndFramingHeaders) {
    struct Case {
        const char* uri;
        const char* file;  // null: not intercepted
        const char* type;
    };
    const Case cases[] = {
        {"http://app.localhost/", "index.html", "text/html"},
        {"http://app.localhost/index.html", "index.html", "text/html"},
        {"http://app.localhost/index", "index.html", "text/html"},
        {"http://app.localhost/no/such/page", "index.html", "text/html"},
        {"http://app.localhost/launcher.js", "launcher.js", "text/javascript"},
        {"http://app.localhost/launcher.css", "launcher.css", "text/css"},
        {"http://app.localhost/icon-corvena.png", "icon-corvena.png", "image/png"},
        {"http://app.localhost/icon-belmora.png", "icon-belmora.png", "image/png"},
        {"http://app.localhost.evil.test/", nullptr, nullptr},
        {"http://app.localhost:8080/", nullptr, nullptr},
        {"https://app.localhost/", nullptr, nullptr},
        {"http://school.test/index.html", nullptr, nullptr},
    };
    std::vector<std::string> steps;
    for (const auto& c : cases) steps.push_back(std::string("request ") + c.uri);
    const AppRun run = run_app({.steps = steps});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;

    const auto requests = run.events("request");
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& request = requests[i];
        SCOPED_TRACE(cases[i].uri);
        if (!cases[i].file) {
            EXPECT_TRUE(request["response"].is_null()) << request.dump();
            continue;
        }
        ASSERT_TRUE(request["response"].is_object()) << request.dump();
        const auto& response = request["response"];
        EXPECT_EQ(response["status"], 200);
        const std::string headers = response["headers"];
        EXPECT_NE(headers.find(std::string("Content-Type: ") + cases[i].type), std::string::npos)
            << headers;
        EXPECT_NE(headers.find("X-Frame-Options: DENY"), std::string::npos) << headers;
        EXPECT_NE(headers.find("Content-Security-Policy: frame-ancestors 'none'"),
                  std::string::npos)
            << headers;
        EXPECT_EQ(response_body(response), ui_file(cases[i].file));
    }
}

constexpr const char* kProduct = R"({"__desk":7,"cmd":"product","args":{}})";

nlohmann::json answer(const nlohmann::json& posted) {
    return nlohmann::json::parse(posted["json"].get<std::string>());
}

TEST(WebView2Bridge, AnswersTheStartPageToItsOwnDocument) {
    const AppRun run = run_app({.steps = {
                                    std::string("message http://app.localhost/ ") + kProduct,
                                    "message http://app.localhost/index.html?setup=1 "
                                    R"({"__desk":8,"cmd":"Product"})",
                                    R"(message http://app.localhost/ {"hello":"not a call"})",
                                }});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;
    const auto posted = run.calls("PostWebMessageAsJson");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]["target"], "top");
    const auto product = answer(posted[0]);
    EXPECT_EQ(product["__desk"], 7);
    EXPECT_EQ(product["ok"], true);
    EXPECT_EQ(product["value"]["key"], "corvena");
    EXPECT_EQ(product["value"]["internet_default"], "");
    EXPECT_EQ(
        answer(posted[1]),
        nlohmann::json::parse(R"({"__desk":8,"ok":false,"value":"Command Product not found"})"));
}

namespace refusals = bridge_refusals;

// Every caller of the refusal table is refused every name: each answer posted, to the document
// that asked, is the refusal text; none is ok. A packaged frame in the start page, played last,
// is served: the refusals come from their callers.
TEST(WebView2Bridge, RefusesEveryCallerOfTheRefusalTable) {
    const std::string packaged = "http://app.localhost/";
    const std::string school = "https://school.test/";
    struct Expected {
        std::string target;
        std::string_view name;
        std::string_view caller;
        std::string step;
    };
    std::vector<std::string> steps;
    std::vector<Expected> expected;  // one a call, in the order of the calls; the id is the index
    int frames = 0;
    const auto new_frame = [&] {
        steps.push_back("frame inner");
        return ++frames;
    };
    // Every name from the document at `source`: the top-level one (frame 0) or frame `frame`.
    const auto call_all = [&](std::string_view caller, int frame, const std::string& source) {
        for (const auto& n : refusals::kNames) {
            const auto call = nlohmann::json{{"__desk", expected.size()},
                                             {"cmd", n.name},
                                             {"args", nlohmann::json::parse(n.arguments)}}
                                  .dump();
            const std::string target = frame == 0 ? "top" : "frame:" + std::to_string(frame);
            const std::string step =
                frame == 0 ? "message " + source + " " + call
                           : "frame-message " + std::to_string(frame) + " " + source + " " + call;
            expected.push_back({target, n.name, caller, step});
            steps.push_back(step);
        }
    };

    for (const auto& caller : refusals::kCallers) {
        const auto d = caller.description;
        steps.push_back("navigate " + packaged);
        switch (caller.kind) {
            case refusals::Caller::school_page:
                // Before the host has seen the navigation to it, and once it is shown.
                call_all(d, 0, school);
                steps.push_back("navigate " + school);
                call_all(d, 0, school);
                break;
            case refusals::Caller::school_page_frame:
                steps.push_back("navigate " + school);
                call_all(d, new_frame(), school);
                break;
            case refusals::Caller::school_frame_in_start_page:
                call_all(d, new_frame(), school);
                break;
            case refusals::Caller::packaged_frame_in_school_page:
                // A real engine keeps it out by the framing headers; the stand-in plays it anyway.
                steps.push_back("navigate " + school);
                call_all(d, new_frame(), packaged);
                break;
            case refusals::Caller::no_origin:
                // "-": the engine cannot give the message's source.
                call_all(d, 0, "-");
                break;
            case refusals::Caller::packaged_page_navigating_away:
                steps.push_back("navigation-starting " + school);
                call_all(d, 0, packaged);
                break;
            case refusals::Caller::look_alike_origin:
                for (const auto& source : refusals::look_alike_addresses("http", "app.localhost")) {
                    call_all(d, 0, source);
                }
                break;
        }
    }
    steps.push_back("navigate " + packaged);
    const int own_frame = new_frame();
    steps.push_back("frame-message " + std::to_string(own_frame) + " " + packaged + " " +
                    nlohmann::json{{"__desk", expected.size()}, {"cmd", "product"}}.dump());

    const AppRun run = run_app({.steps = steps});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;
    const auto posted = run.calls("PostWebMessageAsJson");
    ASSERT_EQ(posted.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(std::string(e.caller) + ": " + e.step);
        EXPECT_EQ(posted[i]["target"], e.target);
        EXPECT_EQ(answer(posted[i]),
                  (nlohmann::json{
                      {"__desk", i}, {"ok", false}, {"value", refusals::refusal_text(e.name)}}));
    }
    EXPECT_EQ(posted.back()["target"], "frame:" + std::to_string(own_frame));
    EXPECT_EQ(answer(posted.back())["__desk"], expected.size());
    EXPECT_EQ(answer(posted.back())["ok"], true);
}

}  // namespace
}  // namespace corvena::testing
