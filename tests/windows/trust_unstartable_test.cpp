// trust_certificate when "certutil" is found but cannot be started (this test program's folder
// holds a certutil.exe that is no program): the error text alone, and the file stays.
#include <gtest/gtest.h>

#include "support/windows_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(TrustCertificateWithoutATool, GivesTheSystemsTextAndKeepsTheFile) {
    const corvena::testing::ScratchFolder scratch(L"unstartable");
    const corvena::testing::EnvironmentOverride tmp(L"TMP", scratch.path().wstring());
    const auto [ok, text] =
        corvena::testing::call_command("trust_certificate", {{"derB64", "QUJD"}});
    EXPECT_FALSE(ok);
    const auto message = json::parse(text).get<std::string>();
    EXPECT_TRUE(message.ends_with(" (os error 193)")) << message;
    EXPECT_EQ(corvena::testing::read_file(scratch.path() / "corvena-school-server.cer"), "ABC");
}

}  // namespace
