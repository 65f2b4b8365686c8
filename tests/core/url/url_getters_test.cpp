// The parts of a parsed URL that the commands use: scheme, host, port and href.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/url/url.hpp"

namespace {

using corvena::url::parse;

struct AbsoluteCase {
    const char* input;
    const char* scheme;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    const char* href;
};

TEST(UrlParse, GivesSchemeHostPortAndHref) {
    const AbsoluteCase cases[] = {
        // Trimmed, scheme lower-cased, default port dropped, space in the path encoded.
        {"  HTTPS://192.168.1.10:443/a b  ", "https", "192.168.1.10", std::nullopt,
         "https://192.168.1.10/a%20b"},
        {"HTTP://192.168.1.10", "http", "192.168.1.10", std::nullopt, "http://192.168.1.10/"},
        {"https://School.Example:8443/x", "https", "school.example", 8443,
         "https://school.example:8443/x"},
        {"http://schule\t\n.example:80", "http", "schule.example", std::nullopt,
         "http://schule.example/"},
        // Internationalised domains become their ASCII form.
        {"https://BÜCHER.example/", "https", "xn--bcher-kva.example", std::nullopt,
         "https://xn--bcher-kva.example/"},
        // IPv4 in other number forms is written dotted; IPv6 is bracketed and compressed.
        {"http://0x7f.1:8080", "http", "127.0.0.1", 8080, "http://127.0.0.1:8080/"},
        {"http://3232235786/", "http", "192.168.1.10", std::nullopt, "http://192.168.1.10/"},
        {"https://[2001:DB8:0:0:0:0:0:1]:443/", "https", "[2001:db8::1]", std::nullopt,
         "https://[2001:db8::1]/"},
        {"http://[::ffff:192.168.1.10]/", "http", "[::ffff:c0a8:10a]", std::nullopt,
         "http://[::ffff:c0a8:10a]/"},
        // Not web addresses, but URLs all the same.
        {"server:8080", "server", std::nullopt, std::nullopt, "server:8080"},
        {"file:///C:/Windows", "file", "", std::nullopt, "file:///C:/Windows"},
        {"file:C|\\Windows", "file", "", std::nullopt, "file:///C:/Windows"},
    };
    for (const auto& c : cases) {
        const auto url = parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->scheme, c.scheme) << c.input;
        EXPECT_EQ(url->host, c.host) << c.input;
        EXPECT_EQ(url->port, c.port) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
    }
}

TEST(UrlParse, RefusesWhatIsNoAbsoluteUrl) {
    for (const char* input :
         {"http://", "https://:443/", "http://a b/", "http://[::1/", "http://host:65536/",
          "http://host:12a/", "http://1.2.3.256/", "//school.example/", "school.example", ""}) {
        EXPECT_FALSE(parse(input)) << input;
    }
}

TEST(UrlParse, ResolvesAgainstABase) {
    const auto base = parse("https://school.example/accounts/login/?next=/");
    ASSERT_TRUE(base);
    const struct {
        const char* input;
        const char* href;
    } cases[] = {
        {"../portal/", "https://school.example/accounts/portal/"},
        {"/pwa/icon-192.png", "https://school.example/pwa/icon-192.png"},
        {"?a=1", "https://school.example/accounts/login/?a=1"},
        {"#top", "https://school.example/accounts/login/?next=/#top"},
        {"//other.example:444", "https://other.example:444/"},
        {"a/./b/%2e%2E/c", "https://school.example/accounts/login/a/c"},
    };
    for (const auto& c : cases) {
        const auto url = parse(c.input, &*base);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
    }
}

TEST(UrlParse, GettersFollowTheUrlApi) {
    const auto url = parse("https://user:pa%20ss@School.example:8443/p/a?q=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->username, "user");
    EXPECT_EQ(url->password, "pa%20ss");
    EXPECT_EQ(url->host_and_port(), "school.example:8443");
    EXPECT_EQ(url->hostname(), "school.example");
    EXPECT_EQ(url->port_text(), "8443");
    EXPECT_EQ(url->pathname(), "/p/a");
    EXPECT_EQ(url->search(), "?q=1");
    EXPECT_EQ(url->hash(), "#frag");
    EXPECT_EQ(url->origin(), "https://school.example:8443");
}

TEST(UrlParse, DefaultPorts) {
    EXPECT_EQ(corvena::url::default_port("http"), 80);
    EXPECT_EQ(corvena::url::default_port("https"), 443);
    EXPECT_EQ(corvena::url::default_port("ws"), 80);
    EXPECT_EQ(corvena::url::default_port("wss"), 443);
    EXPECT_EQ(corvena::url::default_port("ftp"), 21);
    EXPECT_EQ(corvena::url::default_port("file"), std::nullopt);
    EXPECT_EQ(corvena::url::default_port("HTTP"), std::nullopt);
}

}  // namespace
