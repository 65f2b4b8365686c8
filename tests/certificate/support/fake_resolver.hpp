#pragma once
// Stands in for the system resolver in the test program that links it: getaddrinfo and
// freeaddrinfo answer from a table of the test's own, so no test asks a name server, and every
// lookup is recorded. Names outside the table are not found.

#include <cstdint>
#include <string>
#include <vector>

namespace corvena::test {

struct LoopbackAddress {
    bool ipv6 = false;       // ::1 instead of 127.0.0.1
    std::uint16_t port = 0;  // 0: the port that the caller asked for
};

struct Lookup {
    std::string name;
    std::string service;
};

void fake_resolve(const std::string& name, std::vector<LoopbackAddress> addresses);
void fake_resolve_error(const std::string& name, int eai_error);
std::vector<Lookup> lookups();

}  // namespace corvena::test
