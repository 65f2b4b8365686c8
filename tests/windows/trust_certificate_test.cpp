// trust_certificate on Windows: the file in the temporary folder, "certutil" beside the test
// program standing in for the system's tool.
#include <gtest/gtest.h>

#include "support/windows_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using corvena::testing::call_command;
using corvena::testing::EnvironmentOverride;
using corvena::testing::read_file;
using nlohmann::json;

constexpr char kRefused[] = "The certificate was not added (cancelled or refused).";

// A temporary folder whose path holds blanks and non-ASCII letters, and a certutil.exe that logs
// its arguments, keeps a copy of the file it is offered and exits with CORVENA_FAKE_EXIT.
class TrustCertificate : public ::testing::Test {
  protected:
    // The members are set up before this body runs, so TMP already names the folder that is
    // created here.
    TrustCertificate() { fs::create_directories(temp()); }

    fs::path temp() const { return scratch_.path() / L"Temp Ordner \u00fc"; }
    fs::path file() const { return temp() / "corvena-school-server.cer"; }
    fs::path offered() const { return scratch_.path() / "offered.cer"; }
    std::vector<json> calls() const {
        return corvena::testing::logged_calls(scratch_.path() / "calls.jsonl");
    }
    // Takes JSON rather than a string so that a test can also pass null.
    static std::pair<bool, std::string> trust(const json& der_b64) {
        return call_command("trust_certificate", {{"derB64", der_b64}});
    }

    // The order of these members matters: the overrides take their values from scratch_, which
    // itself is made under the earlier TMP. They are destroyed in reverse, so the environment is
    // restored before the folder goes.
    corvena::testing::ScratchFolder scratch_{L"trust"};
    EnvironmentOverride log_{L"CORVENA_FAKE_LOG", (scratch_.path() / "calls.jsonl").wstring()};
    EnvironmentOverride copy_{L"CORVENA_FAKE_COPY", offered().wstring()};
    EnvironmentOverride tmp_{L"TMP", temp().wstring()};
};

TEST_F(TrustCertificate, OffersTheBytesAsAFileInTheTemporaryFolderAndDeletesIt) {
    EXPECT_EQ(trust("QUJD"), std::pair(true, std::string("null")));
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 1u);
    // The file's path holds blanks, so it arrives as one argument only if the command line quotes
    // it.
    EXPECT_EQ(logged[0]["args"],
              json({"-user", "-addstore", "Root", corvena::testing::path_utf8(file())}));
    EXPECT_TRUE(
        fs::equivalent(corvena::testing::path_from_utf8(logged[0]["program"].get<std::string>()),
                       corvena::testing::executable_folder() / "certutil.exe"));
    EXPECT_EQ(read_file(offered()), "ABC");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(TrustCertificate, AnyOtherExitCodeIsARefusalAndTheFileGoesAllTheSame) {
    for (const int code : {1, 2, 255, -1}) {
        // Exit codes are unsigned 32-bit numbers on Windows, so -1 is passed as 4294967295.
        const EnvironmentOverride exit_code(L"CORVENA_FAKE_EXIT",
                                            std::to_wstring(static_cast<unsigned>(code)));
        EXPECT_EQ(trust("QQ=="), std::pair(false, json(kRefused).dump())) << code;
        EXPECT_EQ(read_file(offered()), "A");
        EXPECT_FALSE(fs::exists(file()));
    }
}

TEST_F(TrustCertificate, EmptiesAnEarlierFileAndOffersEvenNoBytes) {
    // The new content is one byte, so a file that was not emptied first would still hold 4999 of
    // these letters.
    corvena::testing::write_file(file(), std::string(5000, 'x'));
    EXPECT_EQ(trust("QQ=="), std::pair(true, std::string("null")));
    EXPECT_EQ(read_file(offered()), "A");

    corvena::testing::write_file(file(), std::string(5000, 'x'));
    EXPECT_EQ(trust(""), std::pair(true, std::string("null")));
    // read_file gives empty text for a missing file too, so existence is checked separately.
    EXPECT_TRUE(fs::exists(offered()));
    EXPECT_EQ(read_file(offered()), "");
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(TrustCertificate, BadTextAndUnwritableFilesStartNoTool) {
    // "QQ" lacks its padding, and the 6 bits of "Q" are too few for a byte. Symbol 61 is "=", one
    // more than fits, and 10 is the line break. In "QR==" the R is 17, binary 010001: its upper
    // two bits complete the byte, and the four left over must be zero but are 0001.
    const std::pair<json, std::string> cases[] = {
        {"QQ", "Invalid padding"},
        {"Q", "Invalid input length: 1"},
        {"QQ===", "Invalid symbol 61, offset 2."},
        {"QR==", "Invalid last symbol 82, offset 1."},
        {"QUJD\nQUJD", "Invalid symbol 10, offset 4."},
        {json(),
         "invalid args `derB64` for command `trust_certificate`: invalid type: null, "
         "expected a string"},
    };
    for (const auto& [der_b64, text] : cases) {
        EXPECT_EQ(trust(der_b64), std::pair(false, json(text).dump())) << der_b64;
    }
    // The temporary folder that the system reports does not exist.
    const EnvironmentOverride missing(L"TMP", (scratch_.path() / "no such folder").wstring());
    const auto [ok, text] = trust("QUJD");
    EXPECT_FALSE(ok);
    // Windows error 3 is "path not found"; its text depends on the system's language, so only the
    // ending is compared.
    EXPECT_TRUE(json::parse(text).get<std::string>().ends_with(" (os error 3)")) << text;
    // Covers the bad texts above as well as the missing folder, since all of them share one log.
    EXPECT_TRUE(calls().empty());
}

}  // namespace
