// The Windows app on the stand-in engine: a school page that cannot be loaded gets the window
// host's own page at its address, and retrying loads the address from its server again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_run.hpp"

namespace corvena::testing {
namespace {

// The document requests of `uri`, in order.
std::vector<nlohmann::json> documents_of(const AppRun& run, std::string_view uri) {
    std::vector<nlohmann::json> found;
    for (const auto& document : run.events("document")) {
        if (document["uri"] == uri) found.push_back(document);
    }
    return found;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(WebView2LoadErrorPage, ShowsItsPageAtTheFailedAddressAndRetriesIt) {
    const std::string address = "http://school.test/notes?id=7";
    const AppRun run = run_app({.steps = {"server-down http://school.test/*", "navigate " + address,
                                          "server-up http://school.test/*",
                                          // "Try again", F5 and the companion's Reload all reload.
                                          "reload"}});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;

    const auto documents = documents_of(run, address);
    ASSERT_EQ(documents.size(), 3u) << run.errors;
    // The school's server was down: the engine found it so.
    EXPECT_TRUE(documents[0]["response"].is_null()) << documents[0].dump();
    // Then the page of ours, at the same address.
    ASSERT_TRUE(documents[1]["response"].is_object()) << documents[1].dump();
    const auto& response = documents[1]["response"];
    EXPECT_EQ(response["status"], 200);
    const std::string html = response_body(response);
    EXPECT_TRUE(contains(html, "Cannot open the system right now")) << html;
    EXPECT_TRUE(contains(html, "Check the network cable or Wi-Fi, then try again.")) << html;
    EXPECT_TRUE(contains(html, R"(data-failure="unreachable")")) << html;
    EXPECT_TRUE(contains(html, R"(id="retry")")) << html;
    EXPECT_TRUE(contains(html, address)) << html;
    // The retry asks the server again, which now answers.
    EXPECT_TRUE(documents[2]["response"].is_null()) << documents[2].dump();

    std::vector<bool> outcomes;
    for (const auto& completed : run.events("navigation_completed")) {
        if (completed["uri"] == address) outcomes.push_back(completed["isSuccess"]);
    }
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true, true}));
    // The page is served once: nothing is left waiting for the address.
    const auto removed = run.calls("RemoveWebResourceRequestedFilter");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["found"], true);
}

TEST(WebView2LoadErrorPage, SaysWhenTheCertificateIsNotTrustedAndLeavesOtherFailures) {
    const AppRun run =
        run_app({.steps = {
                     // Not trusted (COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID).
                     "navigation-failed https://school.test/ 5",
                     // Stopped or replaced: no failure.
                     "navigation-failed https://school.test/later 14",
                     // Other schemes keep the engine's handling.
                     "navigation-failed ftp://school.test/ 12",
                 }});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;

    const auto shown = documents_of(run, "https://school.test/");
    ASSERT_EQ(shown.size(), 2u) << run.errors;
    ASSERT_TRUE(shown[1]["response"].is_object()) << shown[1].dump();
    const std::string html = response_body(shown[1]["response"]);
    EXPECT_TRUE(contains(html, R"(data-failure="untrusted-certificate")")) << html;
    EXPECT_TRUE(contains(html, "The server's certificate is not trusted on this computer."))
        << html;
    EXPECT_TRUE(contains(html, R"(href="http://app.localhost/index.html?setup=1")")) << html;

    for (const char* uri : {"https://school.test/later", "ftp://school.test/"}) {
        SCOPED_TRACE(uri);
        const auto documents = documents_of(run, uri);
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_TRUE(documents[0]["response"].is_null()) << documents[0].dump();
    }
    EXPECT_EQ(run.calls("Navigate").size(), 2u);  // the start page, and the one page of ours
}

TEST(WebView2LoadErrorPage, ShowsAShortenedVeryLongAddressAndRetriesTheWholeOne) {
    const std::string address = "http://school.test/report?q=" + std::string(1 << 20, 'a');
    const AppRun run = run_app({.steps = {"server-down http://school.test/*", "navigate " + address,
                                          "server-up http://school.test/*", "reload"}});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;
    const auto documents = documents_of(run, address);
    ASSERT_EQ(documents.size(), 3u) << run.errors;
    ASSERT_TRUE(documents[1]["response"].is_object());
    const std::string html = response_body(documents[1]["response"]);
    EXPECT_LT(html.size(), 8192u);
    EXPECT_TRUE(contains(html, address.substr(0, 300) + "…")) << html.substr(0, 2000);
    // The retry asks the server for the whole address, which now answers.
    EXPECT_TRUE(documents[2]["response"].is_null());
}

}  // namespace
}  // namespace corvena::testing
