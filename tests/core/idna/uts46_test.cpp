// UTS #46 processing with the URL parser's flags (nontransitional; CheckBidi and CheckJoiners on;
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off): one case for each rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/idna/mapping.hpp"
#include "core/idna/uts46.hpp"

namespace {

using corvena::idna::Options;
using corvena::idna::to_ascii;
using corvena::idna::to_unicode;

const Options parser_flags{};

struct Case {
    const char* why;
    std::string domain;
    std::optional<std::string> ascii;
};

TEST(Uts46ToAscii, MapsNormalisesValidatesAndEncodes) {
    const Case cases[] = {
        {"mapped to lower case, encoded", "Bücher.Example", "xn--bcher-kva.example"},
        {"full-width letters and full stop", "ＳＣＨＵＬＥ．ｅｘａｍｐｌｅ", "schule.example"},
        {"ideographic full stops", "a\u3002b\uFF61c", "a.b.c"},
        {"a soft hyphen is ignored", "ab\u00ADc", "abc"},
        {"deviation kept (nontransitional)", "faß.de", "xn--fa-hia.de"},
        {"final sigma kept", "\u03C3\u03C2", "xn--3xab"},
        {"NFC composes a + U+0308", "a\u0308", "xn--4ca"},
        {"UTS #46 allows what IDNA2008 does not", "\u2603", "xn--n3h"},
        {"hyphen rules and STD3 rules off", "-a-.ab--c._x_", "-a-.ab--c._x_"},
        {"empty labels allowed", "a..b.", "a..b."},
        {"ACE label lower-cased and kept", "XN--BCHER-KVA.example", "xn--bcher-kva.example"},
        {"disallowed code point", "a\uFFFDb", std::nullopt},
        {"disallowed C1 control", "a\u0080b", std::nullopt},
        {"ill-formed UTF-8 reads as U+FFFD", "a\xFF", std::nullopt},
        {"ACE label decoding to a control", "xn--a.example", std::nullopt},
        {"ACE label decoding to nothing", "xn--.example", std::nullopt},
        {"ACE label decoding to ASCII only", "xn--abc-.example", std::nullopt},
        {"ACE label decoding to one starting xn--", "xn--xn---3ra", std::nullopt},
        {"ACE label with non-ASCII", "xn--bücher", std::nullopt},
        {"ACE label that is not Punycode", "xn--a-b!c", std::nullopt},
        {"ACE label decoding to a label not in NFC", "xn--a-ccb", std::nullopt},
        {"ACE label decoding to a mapped code point", "xn--3ba", std::nullopt},
        {"leading combining mark", "\u0301x.example", std::nullopt},
        {"ZWJ after a virama", "\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"},
        {"ZWNJ after a virama", "\u0915\u094D\u200C\u0937", "xn--11b2ezcs70k"},
        {"ZWNJ between dual-joining letters", "\u0628\u200C\u0628", "xn--ngba799q"},
        {"ZWNJ between Latin letters", "a\u200Cb", std::nullopt},
        {"ZWJ between Latin letters", "a\u200Db", std::nullopt},
        {"ZWNJ first", "\u200C\u0628", std::nullopt},
        {"Bidi: RTL label", "\u05D0.example", "xn--4db.example"},
        {"Bidi: RTL label ending in a digit", "\u0627\u0031", "xn--1-ymc"},
        {"Bidi: LTR label starting with a digit", "0\u00E0.\u05D0", std::nullopt},
        {"Bidi: RTL label starting with a digit", "1\u05D0", std::nullopt},
        {"Bidi: LTR label ending in ES in a Bidi name", "a-.\u05D0", std::nullopt},
        {"Bidi: EN and AN in one RTL label", "\u05D01\u0661", std::nullopt},
        {"Bidi rules skip names without RTL labels", "0a.b-", "0a.b-"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_ascii(c.domain, parser_flags), c.ascii) << c.why;
}

TEST(Uts46ToAscii, FlagsTurnTheirRulesOn) {
    const struct {
        const char* why;
        Options options;
        std::string domain;
    } refused[] = {
        {"CheckHyphens: leading hyphen", {.check_hyphens = true}, "-a.example"},
        {"CheckHyphens: hyphens third and fourth", {.check_hyphens = true}, "ab--c.example"},
        {"UseSTD3ASCIIRules: underscore", {.use_std3_ascii_rules = true}, "a_b.example"},
        {"UseSTD3ASCIIRules: mapped to a space", {.use_std3_ascii_rules = true}, "a\u00A0b"},
        {"UseSTD3ASCIIRules: disallowed_STD3_valid", {.use_std3_ascii_rules = true}, "\u2260"},
        {"VerifyDnsLength: empty label", {.verify_dns_length = true}, "a..b"},
        {"VerifyDnsLength: empty name", {.verify_dns_length = true}, ""},
        {"VerifyDnsLength: 64-octet label",
         {.verify_dns_length = true},
         std::string(64, 'a') + ".example"},
    };
    for (const auto& c : refused) {
        EXPECT_NE(to_ascii(c.domain, parser_flags), std::nullopt) << c.why;
        EXPECT_EQ(to_ascii(c.domain, c.options), std::nullopt) << c.why;
    }
    const Options no_checks{.check_bidi = false, .check_joiners = false};
    EXPECT_EQ(to_ascii("a\u200Db", no_checks), "xn--ab-m1t");
    EXPECT_EQ(to_ascii("0\u00E0.\u05D0", no_checks), "xn--0-sfa.xn--4db");
}

TEST(Uts46ToAscii, DnsLengthCountsOctetsWithoutTheRootDot) {
    const Options strict{.verify_dns_length = true};
    const std::string label63(63, 'a');
    const std::string name253 =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'a');
    EXPECT_EQ(to_ascii(label63 + ".example.", strict), label63 + ".example.");
    EXPECT_EQ(to_ascii(name253, strict), name253);
    EXPECT_EQ(to_ascii(name253 + ".", strict), name253 + ".");
    EXPECT_EQ(to_ascii(name253 + "a", strict), std::nullopt);
    EXPECT_EQ(to_ascii(".", strict), std::nullopt);
    // The limits apply to the ASCII form: 60 × "ä" is 60 code points, but more octets as "xn--".
    std::string umlauts;
    for (int i = 0; i < 60; ++i) umlauts += "ä";
    const auto encoded = to_ascii(umlauts, parser_flags);
    ASSERT_TRUE(encoded);
    EXPECT_GT(encoded->size(), 63u);
    EXPECT_EQ(to_ascii(umlauts, strict), std::nullopt);
}

TEST(Uts46ToUnicode, DecodesAceLabelsAndReportsErrorsWithoutStopping) {
    const struct {
        const char* why;
        std::string domain;
        std::string unicode;
        bool errors;
    } cases[] = {
        {"decoded", "xn--bcher-kva.Example", "bücher.example", false},
        {"mapped and normalised", "A\u0308.b", "ä.b", false},
        {"bad Punycode stays", "xn--a-b!c.ok", "xn--a-b!c.ok", true},
        {"decoded but invalid", "xn--a.ok", "\u0080.ok", true},
        {"disallowed stays", "a\uFFFD", "a\uFFFD", true},
        {"Bidi failure", "0\u00E0.xn--4db", "0\u00E0.\u05D0", true},
    };
    for (const auto& c : cases) {
        const auto result = to_unicode(c.domain, parser_flags);
        EXPECT_EQ(result.domain, c.unicode) << c.why;
        EXPECT_EQ(result.has_errors, c.errors) << c.why;
    }
}

// The mapping step handles ASCII without the table: it must agree with the table's rows.
TEST(Uts46Mapping, AsciiShortcutAgreesWithTheTable) {
    for (char32_t c = 0; c < 0x80; ++c) {
        const auto [status, mapping] = corvena::idna::look_up(c);
        for (const bool std3 : {false, true}) {
            std::u32string mapped;
            const bool ok = corvena::idna::map(std::u32string(1, c), std3, mapped);
            switch (status) {
                case corvena::idna::Status::valid:
                    EXPECT_TRUE(ok && mapped == std::u32string(1, c)) << int(c);
                    break;
                case corvena::idna::Status::mapped:
                    EXPECT_TRUE(ok && mapped == mapping) << int(c);
                    break;
                case corvena::idna::Status::disallowed_STD3_valid:
                    EXPECT_TRUE(ok != std3 && mapped == std::u32string(1, c)) << int(c);
                    break;
                default:
                    ADD_FAILURE() << "unexpected status for ASCII " << int(c);
            }
        }
    }
}

}  // namespace
