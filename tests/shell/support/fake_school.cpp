#include "fake_school.hpp"

#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace corvena::testing {

std::string percent_encoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

FakeSchool::FakeSchool() {
    server_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .arguments = {"/usr/bin/env", "node",
                      CORVENA_SOURCE_DIR "/tools/fake-school-server/server.mjs", "--quiet"},
        .environment = {},
        .capture_stderr = false,
    });
    const auto line = server_->read_line(std::chrono::seconds(30));
    const auto addresses = nlohmann::json::parse(line.value_or(""), nullptr, false);
    if (!addresses.is_object() || !addresses.contains("http")) {
        throw std::runtime_error("the fake school server did not start");
    }
    http_ = addresses["http"].get<std::string>();
}

FakeSchool::~FakeSchool() {
    server_->stop(std::chrono::seconds(5));
}

std::string FakeSchool::http_other_origin() const {
    std::string other = http_;
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    return other;
}

std::string FakeSchool::page(std::string_view base, std::string_view html) {
    return std::string(base) + "/__test/page?html=" + percent_encoded(html);
}

}  // namespace corvena::testing
