// NFC against Unicode's NormalizationTest.txt (the subset in tests/data/NormalizationTest-NFC.txt:
// source; NFC; NFD). The file's sections start with "@" lines; the second one lists, character
// by character, the code points that normalisation changes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/unicode/normalization.hpp"

namespace {

using corvena::unicode::is_nfc;
using corvena::unicode::to_nfc;

std::u32string code_points(const std::string& hex_list) {
    std::u32string out;
    std::istringstream in(hex_list);
    std::string hex;
    while (in >> hex) out += static_cast<char32_t>(std::stoul(hex, nullptr, 16));
    return out;
}

std::string hex(const std::u32string& text) {
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (const char32_t c : text) out << static_cast<unsigned long>(c) << ' ';
    return out.str();
}

struct Line {
    int section;  // 0 for the first "@" section
    std::u32string source, nfc, nfd;
};

std::vector<Line> read_lines() {
    std::ifstream in(CORVENA_SOURCE_DIR "/tests/data/NormalizationTest-NFC.txt");
    EXPECT_TRUE(in) << "cannot open NormalizationTest-NFC.txt";
    std::vector<Line> lines;
    int section = -1;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text.starts_with('#')) continue;
        if (text.starts_with('@')) {
            ++section;
            continue;
        }
        std::istringstream fields(text);
        std::string source, nfc, nfd;
        std::getline(fields, source, ';');
        std::getline(fields, nfc, ';');
        std::getline(fields, nfd, ';');
        lines.push_back({section, code_points(source), code_points(nfc), code_points(nfd)});
    }
    return lines;
}

TEST(Normalization, GivesTheNfcColumnForSourceNfcAndNfd) {
    for (const auto& line : read_lines()) {
        const auto where = "section " + std::to_string(line.section) + ": " + hex(line.source);
        EXPECT_EQ(to_nfc(line.source), line.nfc) << where;
        EXPECT_EQ(to_nfc(line.nfc), line.nfc) << where;
        EXPECT_EQ(to_nfc(line.nfd), line.nfc) << where;
        EXPECT_TRUE(is_nfc(line.nfc)) << where;
        EXPECT_EQ(is_nfc(line.source), line.source == line.nfc) << where;
    }
}

TEST(Normalization, LeavesEveryCodePointNotListedCharacterByCharacterAsItIs) {
    std::set<char32_t> listed;
    for (const auto& line : read_lines()) {
        if (line.section == 1) listed.insert(line.source.at(0));
    }
    ASSERT_FALSE(listed.empty());
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || listed.contains(c)) continue;
        const std::u32string one(1, c);
        if (to_nfc(one) != one) ADD_FAILURE() << "U+" << hex(one) << "changes";
    }
}

}  // namespace
