// The URL Standard's domain to ASCII and domain to Unicode, with and without beStrict.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/idna/uts46.hpp"
#include "core/url/code_points.hpp"
#include "core/url/idna.hpp"

namespace {

using corvena::url::domain_to_ascii;
using corvena::url::domain_to_unicode;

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
        {"faß.de", "xn--fa-hia.de"},  // nontransitional: ß stays
        {"\u2603.example", "xn--n3h.example"},
        {"xn--a.example", std::nullopt},  // decodes to a control character
        {"xn--.example", std::nullopt},   // empty Punycode
        {"xn--bcher-kva-.example", std::nullopt},
        {"a\u200Db.example", std::nullopt},  // ZERO WIDTH JOINER out of context
        {"\u0301x.example", std::nullopt},   // leading combining mark
        {"\u00AD", std::nullopt},            // maps to nothing: an empty host
        {"a b", std::nullopt},               // forbidden domain code point
        {"a\u00A0b", std::nullopt},          // maps to one
        {"a%b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(domain_to_ascii(c.domain), c.ascii) << c.domain;
}

TEST(DomainToAscii, BeStrictChecksHyphensStd3RulesAndLengths) {
    const std::string label63(63, 'a');
    const std::string label64(64, 'a');
    const std::string long_name = label63 + "." + label63 + "." + label63 + "." + label63;  // 255
    EXPECT_EQ(domain_to_ascii(label64 + ".example"), label64 + ".example");
    EXPECT_EQ(domain_to_ascii(long_name), long_name);
    EXPECT_EQ(domain_to_ascii("a..b"), "a..b");
    EXPECT_EQ(domain_to_ascii("-a-.b"), "-a-.b");
    EXPECT_EQ(domain_to_ascii("a_b"), "a_b");

    EXPECT_EQ(domain_to_ascii(label63 + ".Example.", true), label63 + ".example.");
    EXPECT_EQ(domain_to_ascii(label64 + ".example", true), std::nullopt);
    EXPECT_EQ(domain_to_ascii(long_name, true), std::nullopt);
    EXPECT_EQ(domain_to_ascii("a..b", true), std::nullopt);
    EXPECT_EQ(domain_to_ascii("", true), std::nullopt);
    EXPECT_EQ(domain_to_ascii("-a-.b", true), std::nullopt);
    EXPECT_EQ(domain_to_ascii("a_b", true), std::nullopt);
}

// Without beStrict an ASCII domain with no "xn--" label takes a shortcut (lower-casing); it must
// give what full processing gives, for every ASCII character in every place of a label.
TEST(DomainToAscii, AsciiShortcutAgreesWithFullProcessing) {
    const corvena::idna::Options parser_flags{};
    for (int byte = 0; byte < 0x80; ++byte) {
        const std::string c(1, static_cast<char>(byte));
        for (const std::string& domain :
             {c, "a" + c + "b", c + ".X", "Xn" + c + "-y", "a.XN-" + c, "x" + c + "--b.c"}) {
            auto full = corvena::idna::to_ascii(domain, parser_flags);
            if (full && (full->empty() ||
                         std::ranges::any_of(
                             *full, corvena::url::detail::is_forbidden_domain_code_point))) {
                full.reset();  // the URL Standard's own checks after ToASCII
            }
            EXPECT_EQ(domain_to_ascii(domain), full) << "byte " << byte << " in " << domain;
        }
    }
}

TEST(DomainToUnicode, DecodesForDisplayAndReportsErrors) {
    const auto plain = domain_to_unicode("xn--bcher-kva.Example");
    EXPECT_EQ(plain.domain, "bücher.example");
    EXPECT_FALSE(plain.has_errors);

    EXPECT_FALSE(domain_to_unicode("-a-.b_c").has_errors);
    EXPECT_TRUE(domain_to_unicode("-a-.b", true).has_errors);  // CheckHyphens
    EXPECT_TRUE(domain_to_unicode("b_c", true).has_errors);    // UseSTD3ASCIIRules
    EXPECT_EQ(domain_to_unicode("b_c", true).domain, "b_c");
}

}  // namespace
