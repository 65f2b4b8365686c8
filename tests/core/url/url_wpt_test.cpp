// Runs the web-platform-tests URL parsing cases (tests/data/urltestdata.json). Cases listed in
// known_failures.txt must fail, every other case must pass.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/url/url.hpp"

namespace {

using corvena::url::Url;
using nlohmann::json;

json read_json_file(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot open " << path;
    return json::parse(in);
}

// A case's identity: [input, base].
std::string case_key(const json& entry) {
    return json::array({entry["input"], entry["base"]}).dump();
}

#if defined(_WIN32)
constexpr std::string_view kPlatform = "windows";
#else
constexpr std::string_view kPlatform = "posix";
#endif

// known_failures.txt: one JSON object {"input", "base", "reason"} a line; "#" starts a comment.
// An entry with "platform" ("posix" or "windows") holds on that platform only.
std::map<std::string, std::string> read_known_failures() {
    std::ifstream in(CORVENA_SOURCE_DIR "/tests/core/url/known_failures.txt");
    EXPECT_TRUE(in) << "cannot open known_failures.txt";
    std::map<std::string, std::string> known;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.starts_with('#')) continue;
        const auto entry = json::parse(line);
        EXPECT_TRUE(entry.contains("reason")) << line;
        if (entry.value("platform", std::string(kPlatform)) != kPlatform) continue;
        known.emplace(case_key(entry), entry.value("reason", ""));
    }
    return known;
}

std::optional<Url> parse_case(const json& entry) {
    if (entry["base"].is_null()) return corvena::url::parse(entry["input"].get<std::string>());
    const auto base = corvena::url::parse(entry["base"].get<std::string>());
    if (!base) return std::nullopt;
    return corvena::url::parse(entry["input"].get<std::string>(), &*base);
}

// Differences between the parse and the expectation; empty when they agree.
std::string mismatches(const json& entry, const std::optional<Url>& url) {
    if (entry.value("failure", false))
        return url ? "parsed as " + url->href() + ", expected failure" : "";
    if (!url) return "failed to parse";
    const std::pair<const char*, std::string> fields[] = {
        {"href", url->href()},       {"protocol", url->protocol()},  {"username", url->username},
        {"password", url->password}, {"host", url->host_and_port()}, {"hostname", url->hostname()},
        {"port", url->port_text()},  {"pathname", url->pathname()},  {"search", url->search()},
        {"hash", url->hash()},       {"origin", url->origin()},
    };
    std::ostringstream out;
    for (const auto& [name, actual] : fields) {
        if (!entry.contains(name)) continue;  // "origin" is left out where it is not defined
        const auto expected = entry[name].get<std::string>();
        if (actual != expected)
            out << name << ": got " << json(actual) << ", expected " << json(expected) << "; ";
    }
    return out.str();
}

struct Results {
    int total = 0;
    int passed = 0;
    std::vector<std::string> unexpected_failures;
    std::vector<std::string> unexpected_passes;
    std::vector<std::string> unknown_entries;
};

const Results& results() {
    static const Results computed = [] {
        Results r;
        const json cases = read_json_file(CORVENA_SOURCE_DIR "/tests/data/urltestdata.json");
        auto known = read_known_failures();
        for (const auto& entry : cases) {
            if (entry.is_string()) continue;  // comment
            ++r.total;
            const std::string key = case_key(entry);
            const std::string problem = mismatches(entry, parse_case(entry));
            const auto listed = known.find(key);
            if (problem.empty()) {
                ++r.passed;
                if (listed != known.end()) r.unexpected_passes.push_back(key);
            } else if (listed == known.end()) {
                r.unexpected_failures.push_back(key + ": " + problem);
            }
            if (listed != known.end()) known.erase(listed);
        }
        for (const auto& [key, reason] : known) r.unknown_entries.push_back(key);
        std::cout << "WPT URL cases passed: " << r.passed << "/" << r.total << '\n';
        return r;
    }();
    return computed;
}

std::string lines(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += "\n  " + item;
    return out;
}

TEST(UrlWpt, EveryCaseOutsideTheKnownFailuresPasses) {
    const auto& r = results();
    EXPECT_GT(r.total, 0);
    EXPECT_TRUE(r.unexpected_failures.empty()) << "failing cases:" << lines(r.unexpected_failures);
    RecordProperty("passed", r.passed);
    RecordProperty("total", r.total);
}

TEST(UrlWpt, KnownFailuresStillFailAndExist) {
    const auto& r = results();
    EXPECT_TRUE(r.unexpected_passes.empty())
        << "now passing, remove from known_failures.txt:" << lines(r.unexpected_passes);
    EXPECT_TRUE(r.unknown_entries.empty()) << "not in the test data:" << lines(r.unknown_entries);
}

// The serialisation of every URL that parses must parse again to itself.
TEST(UrlWpt, HrefReparsesToItself) {
    const json cases = read_json_file(CORVENA_SOURCE_DIR "/tests/data/urltestdata.json");
    for (const auto& entry : cases) {
        if (entry.is_string()) continue;
        const auto url = parse_case(entry);
        if (!url) continue;
        const auto again = corvena::url::parse(url->href());
        ASSERT_TRUE(again) << case_key(entry) << " -> " << url->href();
        EXPECT_EQ(again->href(), url->href()) << case_key(entry);
    }
}

}  // namespace
