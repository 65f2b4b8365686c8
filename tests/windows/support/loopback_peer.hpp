#pragma once
// A TCP peer on 127.0.0.1 that takes one connection in a thread of its own and then behaves as
// told, for the hostile-peer and socket tests.

#include <atomic>
#include <cstdint>
#include <thread>

namespace corvena::testing {

class LoopbackPeer {
  public:
    enum class Behaviour : std::uint8_t {
        silent,      // never sends anything
        hang_up,     // reads what comes first, then closes the connection
        plain_http,  // reads what comes first, answers in plain HTTP and closes
        dripping,    // sends the start of a handshake record that never ends, a byte every 50 ms,
                     // until the client goes (at most a minute)
    };

    explicit LoopbackPeer(Behaviour behaviour);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // Whether the client closed its end within a few seconds of being served (waits for that).
    bool client_closed();

  private:
    void serve(Behaviour behaviour);

    std::uintptr_t listener_;
    std::uint16_t port_ = 0;
    std::atomic<int> client_closed_{-1};  // -1 unknown yet, 0 no, 1 yes
    std::thread thread_;
};

// A loopback port on which nothing listens.
std::uint16_t closed_port();

}  // namespace corvena::testing
