#pragma once
// Certificates made in the test with OpenSSL: self-issued, expired, for other names, or issued by
// an authority of the test's own.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvena::test {

struct TestCertificate {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
    std::vector<std::uint8_t> der;
    std::shared_ptr<X509> issuer;  // the authority's certificate, sent along as the chain
};

struct CertificateOptions {
    std::string common_name = "school.test";
    std::string alt_names = "DNS:school.test,IP:127.0.0.1";  // empty: no subjectAltName
    long valid_from_days = -1;                               // relative to now
    long valid_to_days = 30;
    bool authority = false;
    const TestCertificate* issued_by = nullptr;  // self-issued when null
};

TestCertificate make_certificate(const CertificateOptions& options = {});

// The SHA-256 fingerprint that OpenSSL itself gives for `certificate`, as "AB:CD:…".
std::string openssl_fingerprint(const TestCertificate& certificate);

}  // namespace corvena::test
