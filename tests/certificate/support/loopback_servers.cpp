#include "support/loopback_servers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace corvena::test {
namespace {

std::uint16_t bound_port(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// A TCP socket bound to a free loopback port; -1 when the family is missing.
int bind_loopback(bool ipv6) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc;
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Waits for the client's first bytes (its ClientHello) and reads what has come.
void read_some(int fd) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 10000) <= 0) return;
    char buffer[4096];
    [[maybe_unused]] const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
}

using SslContext = std::shared_ptr<SSL_CTX>;

SslContext server_context(const TestCertificate& certificate, int min_version, int max_version) {
    SslContext context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context) throw std::runtime_error("SSL_CTX_new");
    SSL_CTX* ctx = context.get();
    if (min_version < TLS1_2_VERSION) {
        // Versions before TLS 1.2 need the lowest security level in OpenSSL 3.
        SSL_CTX_set_security_level(ctx, 0);
        SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    }
    if (SSL_CTX_set_min_proto_version(ctx, min_version) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, max_version) != 1 ||
        SSL_CTX_use_certificate(ctx, certificate.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, certificate.key.get()) != 1 ||
        (certificate.issuer && SSL_CTX_add1_chain_cert(ctx, certificate.issuer.get()) != 1)) {
        throw std::runtime_error("server context");
    }
    return context;
}

Behaviour handshake_then_wait(SslContext context) {
    return [context](int fd) {
        const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
        SSL_set_fd(ssl.get(), fd);
        SSL_accept(ssl.get());
        ERR_clear_error();
        drain(fd);
    };
}

}  // namespace

LoopbackServer::LoopbackServer(Behaviour behaviour, bool ipv6)
    : behaviour_(std::move(behaviour)), ipv6_(ipv6) {
    listener_ = bind_loopback(ipv6);
    if (listener_ < 0) return;
    if (::listen(listener_, 16) != 0) throw std::runtime_error("listen");
    port_ = bound_port(listener_);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
        thread_.join();
    }
    if (stop_ >= 0) ::close(stop_);
    if (listener_ >= 0) ::close(listener_);
}

std::string LoopbackServer::https_address() const {
    return std::string("https://") + (ipv6_ ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port_);
}

bool LoopbackServer::wait_handled(int count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return handled_ >= count; });
}

void LoopbackServer::serve() {
    // A client that has gone must not end the test process through SIGPIPE; the connection
    // threads inherit the mask.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const struct JoinHandlers {
        std::vector<std::thread>& threads;
        ~JoinHandlers() {
            for (auto& thread : threads) thread.join();
        }
    } join_handlers{handlers_};
    while (true) {
        pollfd watch[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watch[1].revents != 0) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Each connection on a thread of its own: a browser may hold one open while it uses the
        // next.
        handlers_.emplace_back([this, connection] {
            behaviour_(connection);
            ::close(connection);
            {
                const std::lock_guard lock(mutex_);
                ++handled_;
            }
            changed_.notify_all();
        });
    }
}

void drain(int connection, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd watch{connection, POLLIN, 0};
        if (::poll(&watch, 1, 200) <= 0) continue;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EINTR)) return;
    }
}

Behaviour tls_server(const TestCertificate& certificate) {
    return handshake_then_wait(server_context(certificate, TLS1_2_VERSION, TLS1_3_VERSION));
}

Behaviour https_page_server(const TestCertificate& certificate, std::string title) {
    const SslContext context = server_context(certificate, TLS1_2_VERSION, TLS1_3_VERSION);
    return [context, title](int fd) {
        const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
        SSL_set_fd(ssl.get(), fd);
        if (SSL_accept(ssl.get()) == 1) {
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            if (!request.empty()) {
                const std::string body = "<!doctype html><title>" + title + "</title><p>" + title;
                const std::string response =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                    "Connection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
                SSL_write(ssl.get(), response.data(), static_cast<int>(response.size()));
                SSL_shutdown(ssl.get());
            }
        }
        ERR_clear_error();
    };
}

Behaviour legacy_tls_server(const TestCertificate& certificate) {
    return handshake_then_wait(server_context(certificate, TLS1_VERSION, TLS1_1_VERSION));
}

Behaviour silent_server() {
    return [](int fd) { drain(fd); };
}

Behaviour dripping_server(std::chrono::milliseconds interval) {
    return [interval](int fd) {
        // A handshake record of the largest length, opening with a ServerHello's header.
        std::string bytes = {
            0x16, 0x03, 0x03, 0x40, 0x00, 0x02, 0x00, 0x3f, static_cast<char>(0xfc), 0x03, 0x03};
        bytes.resize(0x4000 + 5, '\x5a');
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (const char byte : bytes) {
            if (std::chrono::steady_clock::now() > end) return;
            if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
            std::this_thread::sleep_for(interval);
        }
    };
}

Behaviour closing_server() {
    return [](int fd) {
        ::shutdown(fd, SHUT_WR);
        drain(fd);
    };
}

Behaviour resetting_server() {
    return [](int fd) {
        // After the ClientHello, so that the reset comes in the handshake, not while the client
        // is still learning that it has connected.
        read_some(fd);
        const linger abort_on_close{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    };
}

Behaviour plain_http_server() {
    return [](int fd) {
        read_some(fd);
        send_all(fd,
                 "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 11\r\n"
                 "Connection: close\r\n\r\nBad Request");
        ::shutdown(fd, SHUT_WR);
        drain(fd);
    };
}

Behaviour garbage_server() {
    return [](int fd) {
        read_some(fd);
        std::string noise;
        for (int i = 0; i < 512; ++i) noise += static_cast<char>((i * 73 + 41) & 0xFF);
        send_all(fd, noise);
        drain(fd);
    };
}

FullListener::FullListener() {
    listener_ = bind_loopback(false);
    if (listener_ < 0 || ::listen(listener_, 0) != 0) throw std::runtime_error("listen");
    port_ = bound_port(listener_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    // Connect until an attempt goes unanswered: from then on the queue is full.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd watch{fd, POLLOUT, 0};
        if (::poll(&watch, 1, 300) <= 0) {
            ::close(fd);
            return;
        }
        queued_.push_back(fd);
    }
    throw std::runtime_error("the accept queue never filled");
}

FullListener::~FullListener() {
    for (const int fd : queued_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

RefusingPort::RefusingPort() {
    bound_ = bind_loopback(false);
    if (bound_ < 0) throw std::runtime_error("bind");
    port_ = bound_port(bound_);
}

RefusingPort::~RefusingPort() {
    ::close(bound_);
}

int open_sockets() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code gone;
        if (std::filesystem::read_symlink(entry.path(), gone).native().starts_with("socket:")) {
            ++count;
        }
    }
    return count;
}

}  // namespace corvena::test
