#include "support/loopback_peer.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <string>

#include "support/windows_test_support.hpp"

namespace corvena::testing {
namespace {

void start_winsock() {
    // A static local is initialised once, even when several threads arrive together. Winsock then
    // stays started until the process ends.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

// A socket listening on 127.0.0.1 with a port of the system's choice.
SOCKET listen_on_loopback(std::uint16_t& port) {
    start_winsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The zeroed port asks the system to pick a free one; getsockname then reads it back into the
    // same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::listen(s, 4);
    port = ntohs(address.sin_port);
    return s;
}

// Waits up to `seconds` for the other end to close; true when it did.
bool wait_for_close(SOCKET s, DWORD seconds) {
    // The limit applies to each receive, not to the whole wait, so a client that keeps sending
    // extends it. Data is read and dropped until the close shows.
    const DWORD limit = seconds * 1000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    char buffer[4096];
    while (true) {
        const int got = ::recv(s, buffer, sizeof buffer, 0);
        if (got == 0) return true;
        // A reset or another error also counts as closed; only the time-out means that the client
        // is still there.
        if (got < 0) return ::WSAGetLastError() != WSAETIMEDOUT;
    }
}

}  // namespace

LoopbackPeer::LoopbackPeer(Behaviour behaviour) {
    // The listener and port_ are ready before the thread starts, so port() is valid at once. A
    // client that connects before the accept waits in the queue.
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this, behaviour] { serve(behaviour); });
}

LoopbackPeer::~LoopbackPeer() {
    ::closesocket(static_cast<SOCKET>(listener_));  // ends a pending accept
    thread_.join();
}

// A negative client_closed_ means undecided. The 15 seconds outlast the silent peer's 12, and if
// they run out the answer is false.
bool LoopbackPeer::client_closed() {
    static_cast<void>(wait_for([&] { return client_closed_ >= 0; },
                               "finding whether the client closed", std::chrono::seconds(15)));
    return client_closed_ == 1;
}

void LoopbackPeer::serve(Behaviour behaviour) {
    const SOCKET connection = ::accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    char buffer[4096];
    switch (behaviour) {
        case Behaviour::silent:
            // Silent for longer than any receive limit of the client.
            client_closed_ = wait_for_close(connection, 12) ? 1 : 0;
            break;
        case Behaviour::hang_up:
            ::recv(connection, buffer, sizeof buffer, 0);
            ::shutdown(connection, SD_SEND);
            // Only the sending side was shut down, so the client sees the end of the stream while
            // its own close can still be received here.
            client_closed_ = wait_for_close(connection, 5) ? 1 : 0;
            break;
        case Behaviour::plain_http: {
            ::recv(connection, buffer, sizeof buffer, 0);
            constexpr char kAnswer[] =
                "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 11\r\n"
                "Connection: close\r\n\r\nBad Request";
            ::send(connection, kAnswer, sizeof kAnswer - 1, 0);
            ::shutdown(connection, SD_SEND);
            client_closed_ = wait_for_close(connection, 5) ? 1 : 0;
            break;
        }
        case Behaviour::dripping: {
            // A handshake record of the largest length, opening with a ServerHello's header.
            std::string record = {
                0x16, 0x03, 0x03, 0x40, 0x00, 0x02, 0x00, 0x3f, static_cast<char>(0xfc),
                0x03, 0x03};
            // Bytes 0x40 0x00 announce 16384 bytes, and the 5 of the record header make 16389. At
            // one byte every 50 ms that takes over 13 minutes, so the record is never complete
            // within the minute allowed below.
            record.resize(0x4000 + 5, '\x5a');
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            bool gone = false;
            for (const char byte : record) {
                if (std::chrono::steady_clock::now() > end) break;
                // Sending fails once the client has closed its end.
                if (::send(connection, &byte, 1, 0) != 1) {
                    // This peer never reads, so a failing send is its only sign that the client
                    // has gone.
                    gone = true;
                    break;
                }
                ::Sleep(50);
            }
            client_closed_ = gone ? 1 : 0;
            break;
        }
    }
    ::closesocket(connection);
}

// The port was free a moment ago and its listener is closed again, so a connection to it is
// refused. Nothing reserves it, so use it straight away.
std::uint16_t closed_port() {
    std::uint16_t port = 0;
    ::closesocket(listen_on_loopback(port));
    return port;
}

}  // namespace corvena::testing
