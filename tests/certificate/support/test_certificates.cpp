#include "support/test_certificates.hpp"

#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace corvena::test {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    check(X509_add_ext(certificate, extension, -1) == 1, "add extension");
    X509_EXTENSION_free(extension);
}

}  // namespace

TestCertificate make_certificate(const CertificateOptions& options) {
    static long serial = 1000;
    TestCertificate made;
    made.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(made.key != nullptr, "key");
    made.certificate.reset(X509_new(), X509_free);
    X509* certificate = made.certificate.get();
    check(X509_set_version(certificate, X509_VERSION_3) == 1, "version");
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    constexpr long kDay = 24 * 60 * 60;
    X509_gmtime_adj(X509_getm_notBefore(certificate), options.valid_from_days * kDay);
    X509_gmtime_adj(X509_getm_notAfter(certificate), options.valid_to_days * kDay);
    check(X509_set_pubkey(certificate, made.key.get()) == 1, "public key");
    X509_NAME* subject = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(options.common_name.c_str()),
                               -1, -1, 0);

    X509* issuer = options.issued_by ? options.issued_by->certificate.get() : certificate;
    EVP_PKEY* signer = options.issued_by ? options.issued_by->key.get() : made.key.get();
    check(X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1, "issuer");
    if (options.authority)
        add_extension(certificate, issuer, NID_basic_constraints, "critical,CA:TRUE");
    if (!options.alt_names.empty()) {
        add_extension(certificate, issuer, NID_subject_alt_name, options.alt_names);
    }
    check(X509_sign(certificate, signer, EVP_sha256()) > 0, "sign");
    if (options.issued_by) made.issuer = options.issued_by->certificate;

    const int size = i2d_X509(certificate, nullptr);
    check(size > 0, "encode");
    made.der.resize(static_cast<std::size_t>(size));
    unsigned char* out = made.der.data();
    i2d_X509(certificate, &out);
    return made;
}

std::string openssl_fingerprint(const TestCertificate& certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    check(X509_digest(certificate.certificate.get(), EVP_sha256(), digest, &size) == 1, "digest");
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

}  // namespace corvena::test
