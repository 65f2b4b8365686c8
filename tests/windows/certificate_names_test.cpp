// The subjectAltName entries of DER certificates, read with the system's crypto API.
#include "os/certificate_names.hpp"

#include <gtest/gtest.h>

#include "support/tls_servers.hpp"

namespace {

using corvena::testing::certificate_der;
using Bytes = std::vector<std::uint8_t>;

TEST(CertificateNames, ListsTheDnsNamesAndIpAddresses) {
    const auto self = corvena::os::certificate_names(certificate_der("self"));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->dns, (std::vector<std::string>{"school.invalid", "*.school.invalid"}));
    EXPECT_EQ(self->ips, (std::vector<Bytes>{{127, 0, 0, 1},
                                             {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}));

    const auto chain = corvena::os::certificate_names(certificate_der("chain"));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->dns, std::vector<std::string>{"other.invalid"});
    EXPECT_TRUE(chain->ips.empty());

    // A certificate without such entries still gives a result, with both lists empty. That differs
    // from the nullopt for input that is refused.
    const auto authority = corvena::os::certificate_names(certificate_der("ca"));
    ASSERT_TRUE(authority);
    EXPECT_TRUE(authority->dns.empty() && authority->ips.empty());
}

TEST(CertificateNames, RefusesWhatIsNotExactlyOneCertificate) {
    const Bytes der = certificate_der("self");
    ASSERT_GT(der.size(), 100u);
    Bytes longer = der;
    longer.push_back(0);
    // In order: nothing, an empty DER sequence, the certificate one byte short, the same with one
    // byte too many, and 100 bytes that are no DER certificate.
    const Bytes cases[] = {
        {}, {0x30, 0x00}, Bytes(der.begin(), der.end() - 1), longer, Bytes(100, 0x41)};
    for (const auto& bytes : cases) {
        EXPECT_EQ(corvena::os::certificate_names(bytes), std::nullopt) << bytes.size();
    }
}

}  // namespace
