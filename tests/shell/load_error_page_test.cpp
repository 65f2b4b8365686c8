#include "shell/load_error_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvena::shell {
namespace {

constexpr PackagedOrigin kPackaged{"desk", "app"};

// The markup inside the element with `id`, up to the next tag.
std::string element_text(const std::string& html, std::string_view id) {
    const auto at = html.find("id=\"" + std::string(id) + "\"");
    if (at == std::string::npos) return "(no element " + std::string(id) + ")";
    const auto start = html.find('>', at) + 1;
    return html.substr(start, html.find('<', start) - start);
}

TEST(LoadErrorPageTest, NamesTheFailureAndOffersTheWayOut) {
    const struct {
        LoadFailure failure;
        std::string_view data_failure;
        std::vector<std::string_view> present;
        std::vector<std::string_view> absent;
    } cases[] = {
        {LoadFailure::unreachable,
         "unreachable",
         {"<h1>Cannot open the system right now</h1>",
          "Check the network cable or Wi-Fi, then try again."},
         {"certificate", "setup"}},
        {LoadFailure::untrusted_certificate,
         "untrusted-certificate",
         {"<h1>Cannot open the system right now</h1>",
          "The server's certificate is not trusted on this computer.",
          "An installer can trust it on the setup screen (Ctrl+Alt+Shift+F9).",
          R"(<a id="open-setup" class="link" href="desk://app/index.html?setup=1">)"
          "Open the setup screen</a>"},
         {"Check the network cable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data_failure);
        const auto html = load_error_page({.address = "https://192.168.1.10/students/",
                                           .failure = c.failure,
                                           .product_name = "Corvena",
                                           .brand_color = "#1e2a78"},
                                          kPackaged);
        EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\">"));
        EXPECT_NE(html.find("data-failure=\"" + std::string(c.data_failure) + "\""),
                  std::string::npos);
        EXPECT_EQ(element_text(html, "failed-address"), "https://192.168.1.10/students/");
        EXPECT_EQ(element_text(html, "retry"), "Try again");
        EXPECT_NE(html.find("onclick=\"location.reload()\""), std::string::npos);
        EXPECT_NE(html.find("<title>Corvena</title>"), std::string::npos);
        EXPECT_NE(html.find("--brand:#1e2a78}"), std::string::npos);
        for (const auto text : c.present) EXPECT_NE(html.find(text), std::string::npos) << text;
        for (const auto text : c.absent) EXPECT_EQ(html.find(text), std::string::npos) << text;
    }
}

TEST(LoadErrorPageTest, EscapesTheAddressAndTheProductName) {
    const auto html =
        load_error_page({.address = R"(http://school/?q=<script>alert("x")</script>&a='b')",
                         .failure = LoadFailure::unreachable,
                         .product_name = "A&B <i>",
                         .brand_color = "#0f6b5c"},
                        kPackaged);
    EXPECT_EQ(
        element_text(html, "failed-address"),
        "http://school/?q=&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;a=&#39;b&#39;");
    EXPECT_NE(html.find("<title>A&amp;B &lt;i&gt;</title>"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_NE(html.find("--brand:#0f6b5c}"), std::string::npos);
}

TEST(LoadErrorPageTest, TakesOnlyAPlainHexBrandColour) {
    const struct {
        std::string_view given, used;
    } cases[] = {
        {"#0f6b5c", "#0f6b5c"},
        {"#ABC", "#ABC"},
        {"", "#1e2a78"},
        {"red", "#1e2a78"},
        {"#12345", "#1e2a78"},
        {"#0f6b5g", "#1e2a78"},
        {"#fff}</style><script>alert(1)</script>", "#1e2a78"},
    };
    for (const auto& c : cases) {
        const auto html = load_error_page({.address = "http://school/",
                                           .failure = LoadFailure::unreachable,
                                           .product_name = "Corvena",
                                           .brand_color = c.given},
                                          kPackaged);
        EXPECT_NE(html.find("--brand:" + std::string(c.used) + "}"), std::string::npos) << c.given;
        EXPECT_EQ(html.find("<script>"), std::string::npos) << c.given;
    }
}

TEST(LoadErrorPageTest, IsShownForSchoolAddressesOnly) {
    const PackagedOrigin http_packaged{"http", "desk.localhost"};
    const struct {
        std::string_view address;
        const PackagedOrigin& packaged;
        bool shown;
    } cases[] = {
        {"http://127.0.0.1:8000/", kPackaged, true},
        {"https://192.168.1.10/students/?x=1", kPackaged, true},
        {"HTTPS://School.Example", kPackaged, true},
        {"http://[::1]:9/", kPackaged, true},
        {"desk://app/", kPackaged, false},
        {"desk://app/index.html?setup=1", kPackaged, false},
        {"http://desk.localhost/index.html", http_packaged, false},
        {"http://desk.localhost.school.example/", http_packaged, true},
        {"file:///etc/hosts", kPackaged, false},
        {"about:blank", kPackaged, false},
        {"mailto:office@school.example", kPackaged, false},
        {"not an address", kPackaged, false},
        {"", kPackaged, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shows_load_error_page(c.address, c.packaged), c.shown) << c.address;
    }
}

TEST(LoadErrorPage, ShowsAtMostAFewHundredCharactersOfAnAddress) {
    const std::string base = "https://school.test/report?q=";
    const std::string huge = base + std::string(1 << 20, 'a');
    const std::string shown = shown_address(huge);
    EXPECT_EQ(shown, huge.substr(0, MAX_SHOWN_ADDRESS) + "…");
    // The page carries the short form only.
    const auto html = load_error_page(
        {.address = huge, .product_name = "Corvena", .brand_color = "#1e2a78"}, kPackaged);
    EXPECT_EQ(element_text(html, "failed-address"), shown);
    EXPECT_LT(html.size(), 8192u);

    // Characters, not bytes: a name of Greek letters is cut between two of them.
    std::string greek = base;
    for (int i = 0; i < 400; ++i) greek += "λ";
    const std::string cut = shown_address(greek);
    EXPECT_EQ(cut.size(), base.size() + 2 * (MAX_SHOWN_ADDRESS - base.size()) + 3);
    EXPECT_TRUE(cut.ends_with("λ…"));
    // Up to the limit, the whole address.
    const std::string fits = base + std::string(MAX_SHOWN_ADDRESS - base.size(), 'b');
    EXPECT_EQ(shown_address(fits), fits);
}

}  // namespace
}  // namespace corvena::shell
