// The Windows app on the stand-in engine: the packaged origin's files, and who the bridge answers.
#include <gtest/gtest.h>

#include <string>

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

TEST(WebView2Bridge, RefusesEveryNameFromAnyOtherDocument) {
    // Sources that are not the packaged origin, exactly; "-" is a message without a source.
    const char* sources[] = {"https://school.test/",
                             "http://app.localhost.evil.test/",
                             "http://app.localhost@evil.test/",
                             "http://app.localhost:8080/",
                             "https://app.localhost/",
                             "about:blank",
                             "data:text/html,hello",
                             "-"};
    const char* names[] = {"product", "open_in_browser", "plugin:app|version", "nonsense"};
    std::vector<std::string> steps;
    for (const char* source : sources) {
        for (const char* name : names) {
            steps.push_back(std::string("message ") + source + " " +
                            nlohmann::json{{"__desk", steps.size()}, {"cmd", name}}.dump());
        }
    }
    const AppRun run = run_app({.steps = steps});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;
    const auto posted = run.calls("PostWebMessageAsJson");
    ASSERT_EQ(posted.size(), steps.size());
    for (std::size_t i = 0; i < posted.size(); ++i) {
        const auto reply = answer(posted[i]);
        const std::string name = names[i % std::size(names)];
        EXPECT_EQ(reply["__desk"], i) << steps[i];
        EXPECT_EQ(reply["ok"], false) << steps[i];
        EXPECT_EQ(reply["value"], "Command " + name + " not allowed by ACL") << steps[i];
    }
}

TEST(WebView2Bridge, RefusesThePackagedOriginUnlessTheTopDocumentIsPackagedToo) {
    const AppRun run =
        run_app({.steps = {
                     // A navigation away has started: the leaving page is refused.
                     "navigation-starting https://school.test/",
                     std::string("message http://app.localhost/ ") + kProduct,
                     // A packaged frame inside a school page.
                     "navigate https://school.test/",
                     "frame inner",
                     std::string("frame-message 1 http://app.localhost/ ") + kProduct,
                     // Back at the start page, its own frame is served.
                     "navigate http://app.localhost/",
                     "frame inner",
                     std::string("frame-message 2 http://app.localhost/ ") + kProduct,
                     std::string("frame-message 2 https://school.test/ ") + kProduct,
                 }});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;
    const auto posted = run.calls("PostWebMessageAsJson");
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0]["target"], "top");
    EXPECT_EQ(answer(posted[0])["value"], "Command product not allowed by ACL");
    EXPECT_EQ(posted[1]["target"], "frame:1");
    EXPECT_EQ(answer(posted[1])["value"], "Command product not allowed by ACL");
    EXPECT_EQ(posted[2]["target"], "frame:2");
    EXPECT_EQ(answer(posted[2])["ok"], true);
    EXPECT_EQ(posted[3]["target"], "frame:2");
    EXPECT_EQ(answer(posted[3])["value"], "Command product not allowed by ACL");
}

}  // namespace
}  // namespace corvena::testing
