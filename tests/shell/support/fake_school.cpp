#include "fake_school.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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
    https_ = addresses.value("https", "");
}

FakeSchool::~FakeSchool() {
    server_->stop(std::chrono::seconds(5));
}

std::string FakeSchool::http_other_origin() const {
    std::string other = http_;
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    return other;
}

std::string FakeSchool::get(std::string_view path) const {
    const auto port = static_cast<std::uint16_t>(std::stoi(http_.substr(http_.rfind(':') + 1)));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    const std::string request = "GET " + std::string(path) + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    bool complete = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        // HTTP/1.0: the server closes the connection after its answer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                complete = got == 0;
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    const auto body = answer.find("\r\n\r\n");
    if (!complete || body == std::string::npos) {
        throw std::runtime_error("no answer from the fake school to " + std::string(path));
    }
    return answer.substr(body + 4);
}

std::string FakeSchool::page(std::string_view base, std::string_view html) {
    return std::string(base) + "/__test/page?html=" + percent_encoded(html);
}

std::string FakeSchool::download(std::string_view name, std::string_view body, int repeat,
                                 bool pause) const {
    return http_ + "/__test/download?name=" + percent_encoded(name) +
           "&body=" + percent_encoded(body) + "&repeat=" + std::to_string(repeat) +
           (pause ? "&pause=1" : "");
}

}  // namespace corvena::testing
