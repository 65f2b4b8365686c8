/*
 * Reads the DNS names and IP addresses from a DER certificate's subject alternative name
 * extension. The bytes are first checked to be exactly one DER element, then the system parses the
 * certificate, finds the extension and decodes it. No value means that the input is not a
 * certificate; a certificate without a readable extension gives empty lists.
 */
#include "os/certificate_names.hpp"

#include <limits>
#include <memory>

#include "os/win32/wide_text.hpp"
#include "os/win32/windows_api.hpp"

// clang-format off
#include <wincrypt.h>
// clang-format on

namespace corvena::os {
namespace {

struct CertificateFree {
    void operator()(const CERT_CONTEXT* certificate) const {
        ::CertFreeCertificateContext(certificate);
    }
};
struct LocalMemoryFree {
    void operator()(void* p) const { ::LocalFree(p); }
};

// The length of the DER element at the start of `der` (its header included), if it is well formed.
std::optional<std::size_t> der_element_length(std::span<const std::uint8_t> der) {
    if (der.size() < 2) return std::nullopt;
    const std::uint8_t first = der[1];
    // Short form: the byte is the length itself, after two header bytes.
    if (first < 0x80) return 2 + std::size_t{first};
    const std::size_t octets = first & 0x7f;
    // Refuses the indefinite form (0x80) and lengths of so many octets that the sum below could
    // overflow.
    if (octets == 0 || octets > sizeof(std::size_t) - 1 || der.size() < 2 + octets) {
        return std::nullopt;
    }
    // Big-endian length octets: 30 82 01 0A has two of them, giving 266, so the element takes 2 +
    // 2 + 266 = 270 bytes.
    std::size_t length = 0;
    for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | der[2 + i];
    return 2 + octets + length;
}

}  // namespace

std::optional<CertificateNames> certificate_names(std::span<const std::uint8_t> der) {
    // One certificate and nothing after it: the outer SEQUENCE spans every byte.
    if (der.empty() || der[0] != 0x30 || der_element_length(der) != der.size() ||
        der.size() > std::numeric_limits<DWORD>::max()) {
        return std::nullopt;
    }
    const std::unique_ptr<const CERT_CONTEXT, CertificateFree> certificate(
        ::CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                       static_cast<DWORD>(der.size())));
    if (!certificate) return std::nullopt;

    CertificateNames names;
    const CERT_INFO* info = certificate->pCertInfo;
    const CERT_EXTENSION* extension =
        ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    if (!extension) return names;
    CERT_ALT_NAME_INFO* decoded = nullptr;
    DWORD size = 0;
    // With the allocate flag the system makes the buffer itself, and it must be released with
    // LocalFree.
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                               extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded,
                               &size)) {
        return names;
    }
    const std::unique_ptr<void, LocalMemoryFree> owner(decoded);
    for (DWORD i = 0; i < decoded->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = decoded->rgAltEntry[i];
        // Other kinds of name, such as e-mail addresses and URIs, are skipped.
        if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName) {
            names.dns.push_back(to_utf8(entry.pwszDNSName));
        } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
            // The address stays in raw network-order bytes, not text.
            const auto* bytes = entry.IPAddress.pbData;
            names.ips.emplace_back(bytes, bytes + entry.IPAddress.cbData);
        }
    }
    return names;
}

}  // namespace corvena::os
