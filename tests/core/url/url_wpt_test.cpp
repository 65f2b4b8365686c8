// Runs the web-platform-tests URL parsing cases (tests/data/urltestdata.json): every case must
// pass.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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

TEST(UrlWpt, EveryCasePasses) {
    const json cases = read_json_file(CORVENA_SOURCE_DIR "/tests/data/urltestdata.json");
    int total = 0, passed = 0;
    for (const auto& entry : cases) {
        if (entry.is_string()) continue;  // comment
        ++total;
        const std::string problem = mismatches(entry, parse_case(entry));
        if (problem.empty()) {
            ++passed;
        } else {
            ADD_FAILURE() << case_key(entry) << ": " << problem;
        }
    }
    std::cout << "WPT URL cases passed: " << passed << "/" << total << '\n';
    EXPECT_GT(total, 0);
    RecordProperty("passed", passed);
    RecordProperty("total", total);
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
