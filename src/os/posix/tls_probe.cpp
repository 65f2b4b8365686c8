#include "os/tls_probe.hpp"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "os/error_text.hpp"
#include "os/posix/openssl_error.hpp"

namespace corvena::os {
namespace {

using Clock = std::chrono::steady_clock;

struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// OpenSSL writes with write(), so a peer that has gone would raise SIGPIPE and end the process.
// While this lives, SIGPIPE is blocked on this thread; one raised meanwhile is taken back.
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        if (pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) != 0) return;
        sigset_t pending;
        sigemptyset(&pending);
        active_ = sigismember(&previous_, SIGPIPE) == 0 && sigpending(&pending) == 0 &&
                  sigismember(&pending, SIGPIPE) == 0;
        if (!active_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    ~SigpipeBlocked() {
        if (!active_) return;
        const timespec now{};
        while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool active_ = false;
};

// Puts a descriptor in non-blocking mode while it lives, then back as it was.
class NonBlocking {
  public:
    explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
        active_ = flags_ >= 0 && ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) == 0;
    }
    ~NonBlocking() {
        if (active_) ::fcntl(fd_, F_SETFL, flags_);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;
    bool active() const { return active_; }

  private:
    int fd_;
    int flags_;
    bool active_ = false;
};

// Waits until `fd` can be read (or written, for SSL_ERROR_WANT_WRITE), at most until `deadline`:
// 0 when it can, else the errno to report (ETIMEDOUT once the deadline has passed).
int wait_until_ready(int fd, int ssl_error, Clock::time_point deadline) {
    const short events = ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    while (true) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ETIMEDOUT;
        pollfd watch{fd, events, 0};
        const int ready =
            ::poll(&watch, 1, static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

std::unexpected<TlsProbeError> failure(TlsProbeError::Step step, std::string text) {
    return std::unexpected(TlsProbeError{step, std::move(text)});
}

std::string handshake_failure_text(int ssl_error, int saved_errno) {
    switch (ssl_error) {
        case SSL_ERROR_SYSCALL:
            if (ERR_peek_error() != 0) return openssl_error_text(kUnexpectedEof);
            return saved_errno != 0 ? error_text(saved_errno) : std::string(kUnexpectedEof);
        case SSL_ERROR_ZERO_RETURN:
            ERR_clear_error();
            return std::string(kUnexpectedEof);
        default:
            if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
                ERR_clear_error();
                return std::string(kUnexpectedEof);
            }
            return openssl_error_text("handshake failed");
    }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, TlsProbeError> tls_peer_certificate(
    Socket& socket, std::string_view server_name, std::chrono::milliseconds limit) {
    using Step = TlsProbeError::Step;
    ERR_clear_error();

    const std::unique_ptr<SSL_CTX, SslContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) return failure(Step::setup, openssl_error_text("cannot create a TLS context"));
    if (SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(context.get(), TLS1_3_VERSION) != 1) {
        return failure(Step::setup, openssl_error_text("cannot limit the TLS versions"));
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);

    const std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
    if (!ssl) return failure(Step::setup, openssl_error_text("cannot create a TLS connection"));
    // The socket BIO leaves the descriptor open when it goes.
    if (SSL_set_fd(ssl.get(), static_cast<int>(socket.handle())) != 1) {
        return failure(Step::setup, openssl_error_text("cannot attach the TLS connection"));
    }
    // Server name indication carries host names only (RFC 6066), never a literal address.
    if (!literal_address(server_name, 0)) {
        const std::string name(server_name);
        if (SSL_set_tlsext_host_name(ssl.get(), name.c_str()) != 1) {
            return failure(Step::setup, openssl_error_text("cannot set the server name"));
        }
    }

    {
        // One deadline for the whole handshake: OpenSSL is given the bytes as they come, and
        // between them this waits at most for what is left.
        const auto deadline = Clock::now() + limit;
        const int fd = static_cast<int>(socket.handle());
        const NonBlocking non_blocking(fd);
        if (!non_blocking.active()) return failure(Step::setup, last_error_text());
        const SigpipeBlocked no_sigpipe;
        while (true) {
            errno = 0;
            const int rc = SSL_connect(ssl.get());
            if (rc == 1) break;
            const int saved_errno = errno;
            const int ssl_error = SSL_get_error(ssl.get(), rc);
            if (ssl_error != SSL_ERROR_WANT_READ && ssl_error != SSL_ERROR_WANT_WRITE) {
                return failure(Step::handshake, handshake_failure_text(ssl_error, saved_errno));
            }
            ERR_clear_error();
            if (const int waited = wait_until_ready(fd, ssl_error, deadline); waited != 0) {
                return failure(Step::handshake, error_text(waited));
            }
        }
    }

    X509* certificate = SSL_get0_peer_certificate(ssl.get());
    if (!certificate) return failure(Step::no_certificate, {});
    const int size = i2d_X509(certificate, nullptr);
    if (size <= 0) {
        return failure(Step::peer_certificate, openssl_error_text("cannot encode the certificate"));
    }
    std::vector<std::uint8_t> der(static_cast<std::size_t>(size));
    unsigned char* out = der.data();
    if (i2d_X509(certificate, &out) != size) {
        return failure(Step::peer_certificate, openssl_error_text("cannot encode the certificate"));
    }
    // SSL_free without SSL_shutdown: no closure alert goes out.
    return der;
}

}  // namespace corvena::os
