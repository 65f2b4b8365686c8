#include "os/tls_probe.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <memory>

#include "os/error_text.hpp"
#include "os/posix/openssl_error.hpp"

namespace corvena::os {
namespace {

constexpr std::string_view kUnexpectedEof = "unexpected EOF during handshake";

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

std::unexpected<TlsProbeError> failure(TlsProbeError::Step step, std::string text) {
    return std::unexpected(TlsProbeError{step, std::move(text)});
}

std::string handshake_failure_text(int ssl_error, int saved_errno) {
    switch (ssl_error) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            // On a blocking socket only the receive limit ends a read this way. Linux reports it
            // as EAGAIN, whose text does not say what happened; the time-out's own code does.
            ERR_clear_error();
            return error_text(ETIMEDOUT);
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
    Socket& socket, std::string_view server_name) {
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
        const SigpipeBlocked no_sigpipe;
        while (true) {
            errno = 0;
            const int rc = SSL_connect(ssl.get());
            if (rc == 1) break;
            const int saved_errno = errno;
            const int ssl_error = SSL_get_error(ssl.get(), rc);
            const bool retry =
                ssl_error == SSL_ERROR_WANT_READ || ssl_error == SSL_ERROR_WANT_WRITE;
            if (retry && saved_errno == EINTR) continue;
            return failure(Step::handshake, handshake_failure_text(ssl_error, saved_errno));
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
