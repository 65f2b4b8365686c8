// UTS #46 conformance: every line of Unicode's IdnaTestV2.txt (tests/data), through the URL
// Standard's domain to ASCII and domain to Unicode.
//
// The file's expectations hold for UTS #46's default flags, which are what the URL Standard
// passes with beStrict: CheckHyphens, CheckBidi, CheckJoiners, UseSTD3ASCIIRules and
// VerifyDnsLength on. So with beStrict every line counts, its status codes all apply, except X4_2
// in toUnicode (an empty label, which only VerifyDnsLength of ToASCII refuses).
//
// Without beStrict (as the URL parser calls them), the status codes of CheckHyphens (V2, V3) and
// of VerifyDnsLength (A4_1, A4_2, X4_2) are ignored, as the file's header says. The file gives no
// separate code for UseSTD3ASCIIRules (its errors read P1 or V6), so lines with a code point
// whose status is disallowed_STD3_valid or disallowed_STD3_mapped are left out of that pass.
// An empty result is a failure of the URL Standard's domain to ASCII without beStrict.
//
// Lines whose expectation differs from the current UTS #46 text, which this file predates, are
// listed in idna_test_v2_exclusions.txt with the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/idna/mapping.hpp"
#include "core/unicode/utf8.hpp"
#include "core/url/idna.hpp"

namespace {

using corvena::idna::Status;

struct Line {
    int number;
    std::string source, to_unicode, to_ascii;
    std::set<std::string> unicode_status, ascii_status;
};

std::string trim(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The file's \uXXXX and \x{XXXX} escapes.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "\\u") == 0) {
            corvena::unicode::append_utf8(
                out, static_cast<char32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
            i += 6;
        } else if (s.compare(i, 3, "\\x{") == 0) {
            const auto close = s.find('}', i);
            corvena::unicode::append_utf8(out, static_cast<char32_t>(std::stoul(
                                                   s.substr(i + 3, close - i - 3), nullptr, 16)));
            i = close + 1;
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::set<std::string> codes(const std::string& column) {
    std::set<std::string> out;
    std::string text = column;
    for (char& c : text) {
        if (c == '[' || c == ']' || c == ',') c = ' ';
    }
    std::istringstream in(text);
    std::string code;
    while (in >> code) out.insert(code);
    return out;
}

std::vector<Line> read_lines() {
    std::ifstream in(CORVENA_SOURCE_DIR "/tests/data/IdnaTestV2.txt");
    EXPECT_TRUE(in) << "cannot open IdnaTestV2.txt";
    std::vector<Line> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        text = text.substr(0, text.find('#'));
        if (trim(text).empty()) continue;
        std::vector<std::string> columns;
        std::istringstream fields(text);
        for (std::string field; std::getline(fields, field, ';');) columns.push_back(trim(field));
        columns.resize(7);
        Line line{number, unescape(columns[0]), {}, {}, codes(columns[2]), {}};
        line.to_unicode = columns[1].empty() ? line.source : unescape(columns[1]);
        line.to_ascii = columns[3].empty() ? line.to_unicode : unescape(columns[3]);
        line.ascii_status = columns[4].empty() ? line.unicode_status : codes(columns[4]);
        lines.push_back(std::move(line));
    }
    return lines;
}

// idna_test_v2_exclusions.txt: "line number: reason", "#" starts a comment.
std::map<int, std::string> read_exclusions() {
    std::ifstream in(CORVENA_SOURCE_DIR "/tests/core/idna/idna_test_v2_exclusions.txt");
    EXPECT_TRUE(in) << "cannot open idna_test_v2_exclusions.txt";
    std::map<int, std::string> out;
    std::string text;
    while (std::getline(in, text)) {
        if (trim(text).empty() || text.starts_with('#')) continue;
        out.emplace(std::stoi(text), text.substr(text.find(':') + 1));
    }
    return out;
}

std::set<std::string> without(std::set<std::string> status, const std::set<std::string>& ignored) {
    for (const auto& code : ignored) status.erase(code);
    return status;
}

bool touches_std3_rules(const Line& line) {
    for (const auto& text : {line.source, line.to_unicode}) {
        for (const char32_t c : corvena::unicode::decode_utf8(text)) {
            const auto status = corvena::idna::look_up(c).status;
            if (status == Status::disallowed_STD3_valid || status == Status::disallowed_STD3_mapped)
                return true;
        }
    }
    return false;
}

// What went wrong with one line under one setting; empty when nothing did.
std::string check(const Line& line, bool be_strict) {
    std::ostringstream out;
    const auto unicode = corvena::url::domain_to_unicode(line.source, be_strict);
    const auto unicode_errors =
        without(line.unicode_status, be_strict ? std::set<std::string>{"X4_2"}
                                               : std::set<std::string>{"V2", "V3", "X4_2"});
    if (unicode.domain != line.to_unicode) out << "toUnicode gave \"" << unicode.domain << "\"; ";
    if (unicode.has_errors != !unicode_errors.empty()) {
        out << "toUnicode " << (unicode.has_errors ? "recorded errors; " : "recorded none; ");
    }

    const auto ascii = corvena::url::domain_to_ascii(line.source, be_strict);
    const auto ascii_errors =
        without(line.ascii_status, be_strict ? std::set<std::string>{}
                                             : std::set<std::string>{"V2", "V3", "A4_1", "A4_2"});
    std::optional<std::string> expected;
    if (ascii_errors.empty() && (be_strict || !line.to_ascii.empty())) expected = line.to_ascii;
    if (ascii != expected) out << "toASCII gave " << (ascii ? "\"" + *ascii + "\"" : "failure");
    return out.str();
}

void run(bool be_strict) {
    const auto exclusions = read_exclusions();
    int failures = 0;
    for (const auto& line : read_lines()) {
        if (exclusions.contains(line.number)) continue;
        if (!be_strict && touches_std3_rules(line)) continue;
        const auto problem = check(line, be_strict);
        if (problem.empty()) continue;
        if (++failures <= 40) ADD_FAILURE() << "line " << line.number << ": " << problem;
    }
    EXPECT_EQ(failures, 0) << "lines that disagree with IdnaTestV2.txt";
}

TEST(IdnaTestV2, EveryLineWithBeStrict) {
    run(true);
}

TEST(IdnaTestV2, EveryLineWithTheParsersSettings) {
    run(false);
}

}  // namespace
