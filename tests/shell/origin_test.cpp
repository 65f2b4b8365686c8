#include "shell/origin.hpp"

#include <gtest/gtest.h>

namespace corvena::shell {
namespace {

TEST(OriginTest, ParsesSerialisedOrigins) {
    const struct {
        std::string_view text;
        std::optional<Origin> origin;
    } cases[] = {
        {"desk://app", Origin{"desk", "app", std::nullopt}},
        {"http://127.0.0.1:8080", Origin{"http", "127.0.0.1", 8080}},
        {"HTTPS://School.Example", Origin{"https", "school.example", std::nullopt}},
        {"http://[::1]:80", Origin{"http", "[::1]", 80}},
        {"null", std::nullopt},
        {"", std::nullopt},
        {"desk://", std::nullopt},
        {"desk://app/", std::nullopt},
        {"desk://app:", std::nullopt},
        {"desk://app:99999", std::nullopt},
        {"desk://app:8x", std::nullopt},
        {"desk://user@app", std::nullopt},
        {"desk://[::1", std::nullopt},
        {"1desk://app", std::nullopt},
        {"://app", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_origin(c.text), c.origin) << c.text;
}

TEST(OriginTest, RecognisesOnlyThePackagedOriginItself) {
    const struct {
        std::string_view text;
        bool packaged;
    } cases[] = {
        {"desk://app", true},
        {"DESK://APP", true},
        {"desk://app.evil.example", false},
        {"desk://evil.app", false},
        {"desk://ap", false},
        {"desk://apps", false},
        {"desk://app:0", false},
        {"desk://app:443", false},
        {"desk://app/", false},
        {"desk://app/index.html", false},
        {"http://app", false},
        {"https://app", false},
        {"deskx://app", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_packaged_origin(c.text, {"desk", "app"}), c.packaged) << c.text;
    }
    // Another backend's origin: plain http at a host of its own.
    const PackagedOrigin http{"http", "corvena.localhost"};
    EXPECT_TRUE(is_packaged_origin("http://corvena.localhost", http));
    EXPECT_TRUE(is_packaged_origin("HTTP://Corvena.Localhost", http));
    for (const auto* other : {"http://corvena.localhost:80", "http://corvena.localhost:8080",
                              "https://corvena.localhost", "http://corvena.localhost.evil.test",
                              "http://evil.corvena.localhost", "desk://app"}) {
        EXPECT_FALSE(is_packaged_origin(other, http)) << other;
    }
}

}  // namespace
}  // namespace corvena::shell
