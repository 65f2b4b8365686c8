#include <gtest/gtest.h>

#include <string>

#include "core/fingerprint.hpp"
#include "os/sha256.hpp"

namespace corvena {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Fingerprint, WritesUpperCaseColonSeparatedPairsKeepingLeadingZeros) {
    Sha256Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 9);
    const std::string text = fingerprint_text(digest);
    EXPECT_EQ(text,
              "00:09:12:1B:24:2D:36:3F:48:51:5A:63:6C:75:7E:87:90:99:A2:AB:B4:BD:C6:CF:D8:E1:EA:F3:"
              "FC:05:0E:17");
    EXPECT_EQ(text.size(), 95u);
}

TEST(Sha256, MatchesTheStandardsTestVectors) {
    // FIPS 180-4 examples: "abc", the two-block message, and the empty message.
    const std::pair<std::string, std::string> vectors[] = {
        {"abc",
         "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:"
         "00:"
         "15:AD"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "24:8D:6A:61:D2:06:38:B8:E5:C0:26:93:0C:3E:60:39:A3:3C:E4:59:64:FF:21:67:F6:EC:ED:D4:19:"
         "DB:"
         "06:C1"},
        {"",
         "E3:B0:C4:42:98:FC:1C:14:9A:FB:F4:C8:99:6F:B9:24:27:AE:41:E4:64:9B:93:4C:A4:95:99:1B:78:"
         "52:"
         "B8:55"},
        {std::string(1000000, 'a'),
         "CD:C7:6E:5C:99:14:FB:92:81:A1:C7:E2:84:D7:3E:67:F1:80:9A:48:A4:97:20:0E:04:6D:39:CC:C7:"
         "11:"
         "2C:D0"},
    };
    for (const auto& [message, expected] : vectors) {
        const auto digest = os::sha256(bytes_of(message));
        ASSERT_TRUE(digest.has_value()) << digest.error();
        EXPECT_EQ(fingerprint_text(*digest), expected) << message.substr(0, 20);
    }
}

}  // namespace
}  // namespace corvena
