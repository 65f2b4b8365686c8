/*
 * Runs a TLS client handshake over a connected socket just to fetch the server's certificate, in
 * DER form. Credentials are acquired first, then handshake passes bytes between the socket and
 * Schannel until the context is complete, and the certificate is read from that context. No
 * application data is exchanged. Each failure carries the step at which it happened, and small
 * owners release the native objects on every return.
 */
#include "os/tls_probe.hpp"

#include <algorithm>
#include <chrono>
#include <memory>

#include "os/error_text.hpp"
#include "os/win32/wide_text.hpp"
#include "os/win32/windows_api.hpp"

// clang-format off
#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS
#include <winternl.h>
#include <security.h>
#include <schannel.h>
// clang-format on

namespace corvena::os {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kClientProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
// Verification is the caller's (here: nobody's); no ALPN, no client certificate.
constexpr DWORD kCredentialFlags =
    SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_NO_SERVERNAME_CHECK;
// With ISC_REQ_ALLOCATE_MEMORY the provider allocates the tokens it makes, and ContextBuffer frees
// them. ISC_REQ_USE_SUPPLIED_CREDS keeps it from choosing a client certificate itself; a server
// that asks for one shows up as SEC_I_INCOMPLETE_CREDENTIALS.
constexpr ULONG kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_MANUAL_CRED_VALIDATION | ISC_REQ_USE_SUPPLIED_CREDS;

std::unexpected<TlsProbeError> failure(TlsProbeError::Step step, std::string text) {
    return std::unexpected(TlsProbeError{step, std::move(text)});
}

std::string status_text(SECURITY_STATUS status) {
    return error_text(static_cast<int>(status));
}

class Credentials {
  public:
    Credentials() = default;
    ~Credentials() {
        if (acquired_) ::FreeCredentialsHandle(&handle_);
    }
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;

    // The system's TLS provider for a client of TLS 1.2 and 1.3. Systems that do not know the
    // newer credential record get the older one, which carries TLS 1.2 only.
    SECURITY_STATUS acquire() {
        TLS_PARAMETERS parameters{};
        // This field names what is switched off, so it is the complement of the wanted set. The
        // older record below has the opposite sense and names what is switched on.
        parameters.grbitDisabledProtocols = ~kClientProtocols;
        SCH_CREDENTIALS modern{};
        modern.dwVersion = SCH_CREDENTIALS_VERSION;
        modern.dwFlags = kCredentialFlags;
        modern.cTlsParameters = 1;
        modern.pTlsParameters = &parameters;
        SECURITY_STATUS status = acquire_with(&modern);
        // Any failure leads to the older record, not only an unknown version, and the caller then
        // sees the status of the second attempt.
        if (status == SEC_E_OK) return status;

        SCHANNEL_CRED legacy{};
        legacy.dwVersion = SCHANNEL_CRED_VERSION;
        legacy.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        legacy.dwFlags = kCredentialFlags;
        return acquire_with(&legacy);
    }
    CredHandle* get() { return &handle_; }

  private:
    SECURITY_STATUS acquire_with(void* record) {
        TimeStamp expiry{};
        const SECURITY_STATUS status = ::AcquireCredentialsHandleW(
            nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, record,
            nullptr, nullptr, &handle_, &expiry);
        // Only a successful call leaves a handle to free; after a fallback the flag follows the
        // second attempt.
        acquired_ = status == SEC_E_OK;
        return status;
    }

    CredHandle handle_{};
    bool acquired_ = false;
};

class Context {
  public:
    Context() = default;
    ~Context() {
        if (valid_) ::DeleteSecurityContext(&handle_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    // The first call to InitializeSecurityContextW must get a null context and later ones the
    // context it made. get() gives exactly that, while out() offers the storage at any time.
    CtxtHandle* get() { return valid_ ? &handle_ : nullptr; }
    CtxtHandle* out() { return &handle_; }
    void set_valid() { valid_ = true; }

  private:
    CtxtHandle handle_{};
    bool valid_ = false;
};

struct ContextBufferFree {
    void operator()(void* buffer) const { ::FreeContextBuffer(buffer); }
};
using ContextBuffer = std::unique_ptr<void, ContextBufferFree>;

struct CertificateFree {
    void operator()(const CERT_CONTEXT* certificate) const {
        ::CertFreeCertificateContext(certificate);
    }
};

// Sends the whole token; the text of a failed send otherwise.
std::expected<void, std::string> send_all(SOCKET socket, const SecBuffer& token) {
    const auto* data = static_cast<const char*>(token.pvBuffer);
    unsigned long left = token.cbBuffer;
    while (left > 0) {
        // send takes an int length and may accept less than it is offered, so the loop goes by
        // what was really sent. A token of 1500000 bytes is offered as 1048576 first and, if that
        // is taken whole, 451424 next.
        const int chunk = static_cast<int>(std::min<unsigned long>(left, 1 << 20));
        const int sent = ::send(socket, data, chunk, 0);
        if (sent == SOCKET_ERROR) return std::unexpected(error_text(::WSAGetLastError()));
        data += sent;
        left -= static_cast<unsigned long>(sent);
    }
    return {};
}

// Appends what one receive brings, waiting at most until `deadline`; the handshake's failure
// text otherwise (the system's time-out text once the deadline has passed).
std::expected<void, std::string> receive_more(Socket& socket, Clock::time_point deadline,
                                              std::vector<char>& incoming) {
    // Rounded up, so that 0.4 ms left becomes a limit of 1 ms and not 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // A receive limit of 0 would mean none at all.
    if (left.count() <= 0) return std::unexpected(error_text(WSAETIMEDOUT));
    if (!set_receive_limit(socket, left)) return std::unexpected(error_text(::WSAGetLastError()));
    constexpr std::size_t kChunk = 16 * 1024;
    const std::size_t used = incoming.size();
    // Grown by a full chunk for the call and cut back to what came: with 100 bytes held and 500
    // received, the size goes from 100 to 16484 to 600. Bytes already held stay in front.
    incoming.resize(used + kChunk);
    const int got = ::recv(static_cast<SOCKET>(socket.handle()), incoming.data() + used,
                           static_cast<int>(kChunk), 0);
    if (got == SOCKET_ERROR) {
        incoming.resize(used);
        return std::unexpected(error_text(::WSAGetLastError()));
    }
    incoming.resize(used + static_cast<std::size_t>(got));
    // Zero bytes mean that the peer closed its side, which is too early while the handshake still
    // needs data.
    if (got == 0) return std::unexpected(std::string(kUnexpectedEof));
    return {};
}

// Runs InitializeSecurityContextW until the handshake completes, sending each token it makes.
// The whole handshake ends by `deadline`, however the server spreads its bytes.
std::expected<void, std::string> handshake(Socket& socket, Clock::time_point deadline,
                                           Credentials& credentials, Context& context,
                                           const std::wstring& target) {
    const auto handle = static_cast<SOCKET>(socket.handle());
    // Without a name the provider sends no server name indication.
    wchar_t* target_name = target.empty() ? nullptr : const_cast<wchar_t*>(target.c_str());
    std::vector<char> incoming;
    bool first = true;
    while (true) {
        // Built anew each round: the provider changes the buffer types and sizes, and growing
        // `incoming` may have moved its data.
        SecBuffer in_buffers[2] = {
            {static_cast<unsigned long>(incoming.size()), SECBUFFER_TOKEN, incoming.data()},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc in{SECBUFFER_VERSION, 2, in_buffers};
        SecBuffer out_buffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc out{SECBUFFER_VERSION, 1, out_buffers};
        ULONG attributes = 0;
        const SECURITY_STATUS status = ::InitializeSecurityContextW(
            credentials.get(), context.get(), target_name, kContextFlags, 0, 0,
            first ? nullptr : &in, 0, context.out(), &out, &attributes, nullptr);
        // The first call fills in the context handle, and only these results leave one that must
        // be deleted. Later rounds pass the same handle in and out.
        if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) context.set_valid();
        first = false;
        const ContextBuffer token(out_buffers[0].pvBuffer);

        // Only part of a TLS record is here. Everything held stays, and the next round offers it
        // again with the new bytes behind it.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            if (auto received = receive_more(socket, deadline, incoming); !received) {
                return received;
            }
            continue;
        }
        // SEC_I_INCOMPLETE_CREDENTIALS is not a failure here: the server asked for a client
        // certificate, and calling again with the same credentials goes on without one.
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED &&
            status != SEC_I_INCOMPLETE_CREDENTIALS) {
            return std::unexpected(status_text(status));
        }
        if (token && out_buffers[0].cbBuffer > 0) {
            if (auto sent = send_all(handle, out_buffers[0]); !sent) return sent;
        }
        // What the provider has not used yet is kept for the next round.
        if (in_buffers[1].BufferType == SECBUFFER_EXTRA && in_buffers[1].cbBuffer > 0 &&
            in_buffers[1].cbBuffer <= incoming.size()) {
            // The unused bytes are the last ones. With 500 held and 120 unused, the first 380 are
            // erased.
            incoming.erase(incoming.begin(),
                           incoming.end() - static_cast<std::ptrdiff_t>(in_buffers[1].cbBuffer));
        } else if (status != SEC_I_INCOMPLETE_CREDENTIALS) {
            // All input was used. After SEC_I_INCOMPLETE_CREDENTIALS it is kept instead, because
            // the repeated call needs it again.
            incoming.clear();
        }
        if (status == SEC_E_OK) return {};
        // Waits only when nothing is left over. Held bytes may already contain the server's next
        // message, and waiting for more could then run into the deadline.
        if (status == SEC_I_CONTINUE_NEEDED && incoming.empty()) {
            if (auto received = receive_more(socket, deadline, incoming); !received) {
                return received;
            }
        }
    }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, TlsProbeError> tls_peer_certificate(
    Socket& socket, std::string_view server_name, std::chrono::milliseconds limit) {
    using Step = TlsProbeError::Step;
    Credentials credentials;
    if (const auto status = credentials.acquire(); status != SEC_E_OK) {
        return failure(Step::setup, status_text(status));
    }
    // Server name indication carries host names only (RFC 6066), never a literal address.
    const std::wstring target = literal_address(server_name, 0) ? L"" : to_wide(server_name);

    // Declared after the credentials, so the context is deleted before they are freed.
    Context context;
    const auto deadline = Clock::now() + limit;
    if (auto done = handshake(socket, deadline, credentials, context, target); !done) {
        return failure(Step::handshake, done.error());
    }

    const CERT_CONTEXT* peer = nullptr;
    const SECURITY_STATUS status =
        ::QueryContextAttributesW(context.get(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &peer);
    // Takes ownership before the status is looked at, so that every return below frees the
    // certificate. The result is therefore a copy of its bytes.
    const std::unique_ptr<const CERT_CONTEXT, CertificateFree> certificate(peer);
    if (status == SEC_E_NO_CREDENTIALS || (status == SEC_E_OK && !certificate)) {
        return failure(Step::no_certificate, {});
    }
    if (status != SEC_E_OK) return failure(Step::peer_certificate, status_text(status));
    const auto* der = certificate->pbCertEncoded;
    // The context goes without a shutdown token: no closure alert is sent.
    return std::vector<std::uint8_t>(der, der + certificate->cbCertEncoded);
}

}  // namespace corvena::os
