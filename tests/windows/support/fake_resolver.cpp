// A stand-in for the system resolver in the probe tests, so that no name lookup leaves the
// computer. The code under test calls GetAddrInfoW through its import address; this program
// defines that address itself, which keeps ws2_32's entry out of the link.
//   school.example  127.0.0.1
//   two.example     ::1, then 127.0.0.1
//   none.example    no address at all
//   anything else   WSAHOST_NOT_FOUND
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

ADDRINFOW* make_entry(int family, const void* ip, std::uint16_t port) {
    auto* entry = new ADDRINFOW{};
    entry->ai_family = family;
    entry->ai_socktype = SOCK_STREAM;
    entry->ai_protocol = IPPROTO_TCP;
    if (family == AF_INET) {
        auto* in = new sockaddr_in{};
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        std::memcpy(&in->sin_addr, ip, 4);
        entry->ai_addr = reinterpret_cast<sockaddr*>(in);
        entry->ai_addrlen = sizeof *in;
    } else {
        auto* in6 = new sockaddr_in6{};
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        std::memcpy(&in6->sin6_addr, ip, 16);
        entry->ai_addr = reinterpret_cast<sockaddr*>(in6);
        entry->ai_addrlen = sizeof *in6;
    }
    return entry;
}

INT WSAAPI fake_get_addr_info(PCWSTR name, PCWSTR service, const ADDRINFOW*, PADDRINFOW* result) {
    *result = nullptr;
    const std::wstring_view host = name ? name : L"";
    const auto port = static_cast<std::uint16_t>(service ? std::wcstoul(service, nullptr, 10) : 0);
    const unsigned char v4_loopback[4] = {127, 0, 0, 1};
    unsigned char v6_loopback[16] = {};
    v6_loopback[15] = 1;
    if (host == L"school.example") {
        *result = make_entry(AF_INET, v4_loopback, port);
        return 0;
    }
    if (host == L"two.example") {
        *result = make_entry(AF_INET6, v6_loopback, port);
        (*result)->ai_next = make_entry(AF_INET, v4_loopback, port);
        return 0;
    }
    if (host == L"none.example") return 0;
    return WSAHOST_NOT_FOUND;
}

void WSAAPI fake_free_addr_info(PADDRINFOW list) {
    while (list) {
        ADDRINFOW* next = list->ai_next;
        if (list->ai_family == AF_INET) {
            delete reinterpret_cast<sockaddr_in*>(list->ai_addr);
        } else {
            delete reinterpret_cast<sockaddr_in6*>(list->ai_addr);
        }
        delete list;
        list = next;
    }
}

}  // namespace

extern "C" {
decltype(&fake_get_addr_info) __imp_GetAddrInfoW = fake_get_addr_info;
decltype(&fake_free_addr_info) __imp_FreeAddrInfoW = fake_free_addr_info;
}
