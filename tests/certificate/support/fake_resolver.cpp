#include "support/fake_resolver.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <variant>

namespace corvena::test {
namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, std::variant<std::vector<LoopbackAddress>, int>> answers;
    std::vector<Lookup> lookups;
};

Table& table() {
    static Table instance;
    return instance;
}

addrinfo* make_entry(const LoopbackAddress& address, std::uint16_t asked_port) {
    auto* entry = static_cast<addrinfo*>(std::calloc(1, sizeof(addrinfo)));
    const std::uint16_t port = address.port != 0 ? address.port : asked_port;
    entry->ai_socktype = SOCK_STREAM;
    entry->ai_protocol = IPPROTO_TCP;
    if (address.ipv6) {
        auto* in6 = static_cast<sockaddr_in6*>(std::calloc(1, sizeof(sockaddr_in6)));
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        in6->sin6_port = htons(port);
        entry->ai_family = AF_INET6;
        entry->ai_addr = reinterpret_cast<sockaddr*>(in6);
        entry->ai_addrlen = sizeof(sockaddr_in6);
    } else {
        auto* in = static_cast<sockaddr_in*>(std::calloc(1, sizeof(sockaddr_in)));
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in->sin_port = htons(port);
        entry->ai_family = AF_INET;
        entry->ai_addr = reinterpret_cast<sockaddr*>(in);
        entry->ai_addrlen = sizeof(sockaddr_in);
    }
    return entry;
}

}  // namespace

void fake_resolve(const std::string& name, std::vector<LoopbackAddress> addresses) {
    const std::lock_guard lock(table().mutex);
    table().answers[name] = std::move(addresses);
}

void fake_resolve_error(const std::string& name, int eai_error) {
    const std::lock_guard lock(table().mutex);
    table().answers[name] = eai_error;
}

std::vector<Lookup> lookups() {
    const std::lock_guard lock(table().mutex);
    return table().lookups;
}

}  // namespace corvena::test

using corvena::test::LoopbackAddress;

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo*,
                           addrinfo** result) {
    auto& table = corvena::test::table();
    const std::lock_guard lock(table.mutex);
    table.lookups.push_back({node ? node : "", service ? service : ""});
    *result = nullptr;
    const auto found = table.answers.find(node ? node : "");
    if (found == table.answers.end()) return EAI_NONAME;
    if (const int* error = std::get_if<int>(&found->second)) return *error;
    const auto asked_port = static_cast<std::uint16_t>(service ? std::atoi(service) : 0);
    addrinfo** tail = result;
    for (const LoopbackAddress& address : std::get<std::vector<LoopbackAddress>>(found->second)) {
        *tail = corvena::test::make_entry(address, asked_port);
        tail = &(*tail)->ai_next;
    }
    return 0;
}

extern "C" void freeaddrinfo(addrinfo* list) noexcept {
    while (list) {
        addrinfo* next = list->ai_next;
        std::free(list->ai_addr);
        std::free(list);
        list = next;
    }
}
