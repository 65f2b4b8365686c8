#pragma once
// Servers on loopback that the tests start themselves: well-behaved TLS servers and hostile peers.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_certificates.hpp"

namespace corvena::test {

// What a server does with one accepted connection (a blocking descriptor). The server closes the
// descriptor afterwards.
using Behaviour = std::function<void(int connection)>;

// Listens on 127.0.0.1 (or ::1) at a free port and handles each connection on a thread of its
// own, until it goes.
class LoopbackServer {
  public:
    explicit LoopbackServer(Behaviour behaviour, bool ipv6 = false);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool listening() const { return listener_ >= 0; }  // false when the address family is missing
    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>", or with "[::1]"
    std::string https_address() const;
    // Waits until `count` connections have been handled and closed; false after `limit`.
    bool wait_handled(int count, std::chrono::seconds limit = std::chrono::seconds(15));

  private:
    void serve();

    Behaviour behaviour_;
    bool ipv6_;
    int listener_ = -1;
    int stop_ = -1;  // eventfd that ends the accept loop
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int handled_ = 0;
    std::vector<std::thread> handlers_;  // used by the accepting thread only
    std::thread thread_;
};

// Reads and drops everything until the peer closes, for at most `limit`.
void drain(int connection, std::chrono::seconds limit = std::chrono::seconds(15));

// Completes a handshake with `certificate` (and its issuer as the chain), TLS 1.2 and 1.3, then
// waits for the client to close.
Behaviour tls_server(const TestCertificate& certificate);
// Like tls_server, but answers one HTTP request with a page titled `title` and closes.
Behaviour https_page_server(const TestCertificate& certificate, std::string title);
// Like tls_server, but speaks TLS 1.0 and 1.1 only.
Behaviour legacy_tls_server(const TestCertificate& certificate);
// Accepts and never sends anything.
Behaviour silent_server();
// Sends the start of a handshake record one byte every `interval`, a record too long ever to be
// complete, until the client goes (at most a minute).
Behaviour dripping_server(std::chrono::milliseconds interval);
// Ends its side of the connection at once (FIN) and reads until the client closes.
Behaviour closing_server();
// Resets the connection (RST) once the ClientHello has come.
Behaviour resetting_server();
// Answers whatever arrives with an HTTP error response.
Behaviour plain_http_server();
// Answers whatever arrives with bytes that are not TLS.
Behaviour garbage_server();

// A loopback listener whose accept queue is full: connection attempts to it go unanswered.
class FullListener {
  public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    std::uint16_t port() const { return port_; }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> queued_;
};

// A loopback port that nothing listens on; connections to it are refused.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t port() const { return port_; }

  private:
    int bound_ = -1;  // bound, never listening, so the port stays ours
    std::uint16_t port_ = 0;
};

// How many sockets this process has open. Sockets only: the sanitizer runtimes open short-lived
// pipes on any thread.
int open_sockets();

}  // namespace corvena::test
