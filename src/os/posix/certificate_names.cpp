/*
 * Extracts the DNS names and IP addresses from the subject alternative name extension of one DER
 * certificate. Input that does not decode as exactly one certificate gives nullopt, while a
 * certificate without such names gives an empty result. OpenSSL's error queue is cleared after
 * each decoding step, so a failure here is not mistaken later for someone else's.
 */
#include "os/certificate_names.hpp"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <limits>
#include <memory>

namespace corvena::os {
namespace {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct GeneralNamesFree {
    void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};

}  // namespace

std::optional<CertificateNames> certificate_names(std::span<const std::uint8_t> der) {
    if (der.empty() || der.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) {
        return std::nullopt;
    }
    const unsigned char* next = der.data();
    const std::unique_ptr<X509, X509Free> certificate(
        d2i_X509(nullptr, &next, static_cast<long>(der.size())));
    // d2i_X509 moves `next` past what it decoded, so bytes left over after the certificate also
    // make the input invalid.
    const bool whole = certificate && next == der.data() + der.size();
    ERR_clear_error();
    if (!whole) return std::nullopt;

    CertificateNames names;
    int critical = 0;
    const std::unique_ptr<GENERAL_NAMES, GeneralNamesFree> alt_names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate.get(), NID_subject_alt_name, &critical, nullptr)));
    ERR_clear_error();
    // Null covers an extension that is absent, repeated or undecodable: all count as having no
    // names.
    if (!alt_names) return names;
    for (int i = 0; i < sk_GENERAL_NAME_num(alt_names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(alt_names.get(), i);
        if (name->type == GEN_DNS) {
            const ASN1_STRING* text = name->d.dNSName;
            // The length comes from the ASN.1 string, as its data need not end at the first zero
            // byte.
            names.dns.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                   static_cast<std::size_t>(ASN1_STRING_length(text)));
        } else if (name->type == GEN_IPADD) {
            const ASN1_STRING* bytes = name->d.iPAddress;
            const unsigned char* data = ASN1_STRING_get0_data(bytes);
            names.ips.emplace_back(data, data + ASN1_STRING_length(bytes));
        }
    }
    return names;
}

}  // namespace corvena::os
