// Domain to ASCII with the URL Standard's UTS #46 settings.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "os/idna.hpp"

namespace {

using corvena::os::domain_to_ascii;

TEST(DomainToAscii, MapsAndEncodesLabels) {
    const struct {
        const char* domain;
        std::optional<std::string> ascii;
    } cases[] = {
        {"Bücher.Example", "xn--bcher-kva.example"},
        {"ＳＣＨＵＬＥ．ｅｘａｍｐｌｅ", "schule.example"},  // full-width letters and full stop
        {"a\u3002b\uFF61c", "a.b.c"},                        // ideographic full stops
        {"-a-.ab--c._x_", "-a-.ab--c._x_"},                  // CheckHyphens and STD3 rules off
        {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},
        {"xn--a.example", std::nullopt},  // decodes to a control character
        {"xn--.example", std::nullopt},   // empty Punycode
        {"xn--bcher-kva-.example", std::nullopt},
#if !defined(_WIN32)
        // Windows maps and checks labels with its own IDN function (Wine's follows IDNA2003).
        {"faß.de", "xn--fa-hia.de"},         // non-transitional: ß stays
        {"a\u200Db.example", std::nullopt},  // ZERO WIDTH JOINER out of context
        {"\u0301x.example", std::nullopt},   // leading combining mark
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(domain_to_ascii(c.domain), c.ascii) << c.domain;
}

TEST(DomainToAscii, LengthLimitsOnlyWhenStrict) {
    const std::string label63(63, 'a');
    const std::string label64(64, 'a');
    const std::string long_name = label63 + "." + label63 + "." + label63 + "." + label63;  // 255
    EXPECT_EQ(domain_to_ascii(label64 + ".example"), label64 + ".example");
    EXPECT_EQ(domain_to_ascii(long_name), long_name);
    EXPECT_EQ(domain_to_ascii("a..b"), "a..b");

    EXPECT_EQ(domain_to_ascii(label63 + ".example.", true), label63 + ".example.");
    EXPECT_EQ(domain_to_ascii(label64 + ".example", true), std::nullopt);
    EXPECT_EQ(domain_to_ascii(long_name, true), std::nullopt);
    EXPECT_EQ(domain_to_ascii("a..b", true), std::nullopt);
    EXPECT_EQ(domain_to_ascii("", true), std::nullopt);
}

}  // namespace
