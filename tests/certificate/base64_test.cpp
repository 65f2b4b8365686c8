#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <random>

namespace corvena {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    // RFC 4648 section 10.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64::encode(bytes_of(plain)), encoded);
        EXPECT_EQ(base64::decode(encoded), bytes_of(plain)) << encoded;
    }
    EXPECT_EQ(base64::encode(std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}), "+/+/");

    std::mt19937 random(7);
    for (std::size_t size = 0; size < 300; ++size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        const std::string text = base64::encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64::decode(text), bytes) << text;
    }
}

struct DecodeCase {
    std::string_view text;
    std::string_view outcome;  // the bytes as text, or the error message
    bool ok;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << testing::PrintToString(std::string(c.text));
}

class Base64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, AcceptsOnlyStrictTextAndNamesTheFirstFault) {
    const auto& c = GetParam();
    const auto decoded = base64::decode(c.text);
    if (c.ok) {
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, bytes_of(c.outcome));
    } else {
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.outcome);
    }
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    testing::Values(
        DecodeCase{"", "", true}, DecodeCase{"QUJD", "ABC", true}, DecodeCase{"QQ==", "A", true},
        DecodeCase{"QUI=", "AB", true}, DecodeCase{"QUJDRA==", "ABCD", true},
        // Padding missing or incomplete.
        DecodeCase{"QQ", "Invalid padding", false}, DecodeCase{"QQ=", "Invalid padding", false},
        DecodeCase{"QUJ", "Invalid padding", false}, DecodeCase{"QUJDQQ", "Invalid padding", false},
        // A last group of one character.
        DecodeCase{"Q", "Invalid input length: 1", false},
        DecodeCase{"QUJDR", "Invalid input length: 5", false},
        // "=" where it may not stand, and characters after it.
        DecodeCase{"QQ===", "Invalid symbol 61, offset 2.", false},
        DecodeCase{"=", "Invalid symbol 61, offset 0.", false},
        DecodeCase{"QUJD=", "Invalid symbol 61, offset 4.", false},
        DecodeCase{"====", "Invalid symbol 61, offset 0.", false},
        DecodeCase{"Q===", "Invalid symbol 61, offset 1.", false},
        DecodeCase{"Q=", "Invalid symbol 61, offset 1.", false},
        DecodeCase{"QQ=A", "Invalid symbol 61, offset 2.", false},
        DecodeCase{"QQ=!", "Invalid symbol 61, offset 2.", false},
        DecodeCase{"QQ==QUJD", "Invalid symbol 61, offset 2.", false},
        // Characters outside the alphabet: white space, URL-safe ones, non-ASCII bytes.
        DecodeCase{"QUJD\nQUJD", "Invalid symbol 10, offset 4.", false},
        DecodeCase{" QUJD", "Invalid symbol 32, offset 0.", false},
        DecodeCase{"QUJD ", "Invalid symbol 32, offset 4.", false},
        DecodeCase{"QU-D", "Invalid symbol 45, offset 2.", false},
        DecodeCase{"QU_D", "Invalid symbol 95, offset 2.", false},
        DecodeCase{"Q\xC3\xA9Q", "Invalid symbol 195, offset 1.", false},
        DecodeCase{"QUJD\0QUJ"sv, "Invalid symbol 0, offset 4.", false},
        // A stray last character is named before earlier faults; otherwise the first fault wins.
        DecodeCase{"QU=DQUJD!", "Invalid symbol 33, offset 8.", false},
        DecodeCase{"QU=DQUJD=", "Invalid symbol 61, offset 2.", false},
        DecodeCase{"Q!JDQUJ", "Invalid symbol 33, offset 1.", false},
        DecodeCase{"QUJDQ!", "Invalid symbol 33, offset 5.", false},
        DecodeCase{"QUJDQ!J=", "Invalid symbol 33, offset 5.", false},
        DecodeCase{"!", "Invalid symbol 33, offset 0.", false},
        // Symbol faults come before length and padding faults, those before the last bits.
        DecodeCase{"QR=", "Invalid padding", false}, DecodeCase{"QR", "Invalid padding", false},
        // Bits beyond the decoded bytes.
        DecodeCase{"QR==", "Invalid last symbol 82, offset 1.", false},
        DecodeCase{"QUJ=", "Invalid last symbol 74, offset 2.", false},
        DecodeCase{"QUJDQUK=", "Invalid last symbol 75, offset 6.", false},
        DecodeCase{"QUJDQUL=", "Invalid last symbol 76, offset 6.", false}));

}  // namespace
}  // namespace corvena
