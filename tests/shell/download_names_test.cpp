#include "shell/download_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvena::shell {
namespace {

TEST(DownloadNamesTest, OffersAPlainNameInTheChosenFolder) {
    const std::string long_stem(300, 'a');
    const std::string long_plain(200, 'x');
    std::string accented_tail;  // 100 characters of two bytes each
    for (int i = 0; i < 100; ++i) accented_tail += "\xC3\xA9";
    const struct {
        const char* what;
        std::string suggested;
        std::string offered;
    } cases[] = {
        {"plain", "report.pdf", "report.pdf"},
        {"spaces and letters kept", "Zeugnis Klasse 5ä.pdf", "Zeugnis Klasse 5ä.pdf"},
        {"hidden", ".desktop", "desktop"},
        {"several dots", "...x.sh", "x.sh"},
        {"only dots", "..", "download"},
        {"empty", "", "download"},
        {"folders", "../../.config/autostart/x.desktop", "x.desktop"},
        {"absolute", "/etc/passwd", "passwd"},
        {"backslash folders", "..\\..\\Startup\\run.bat", "run.bat"},
        {"ends with a folder separator", "reports/", "download"},
        {"line break", "re\nport.pdf", "report.pdf"},
        {"other C0 controls", std::string("a\x01\tb\x1F\0c.txt", 11), "abc.txt"},
        {"delete and C1 controls",
         "a\x7F\xC2\x80\xC2\x9F"
         "b.txt",
         "ab.txt"},
        {"not a control",
         "a\xC2\xA0"
         "b.txt",
         "a\xC2\xA0"
         "b.txt"},
        {"right-to-left override",
         "report\xE2\x80\xAE"
         "fdp.sh",
         "reportfdp.sh"},
        {"isolates and marks",
         "a\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C"
         "b",
         "ab"},
        {"control hides a leading dot", "\x01.bashrc", "bashrc"},
        {"control hides a folder", "x/\x01../y", "y"},
        {"not UTF-8", "r\xFFport.pdf", "r\xEF\xBF\xBDport.pdf"},
        {"only controls", "\x01\x02", "download"},
        {"long, extension kept", long_stem + ".pdf", std::string(251, 'a') + ".pdf"},
        {"long, no extension", long_stem, std::string(255, 'a')},
        {"long, extension too long to keep", long_stem + "." + std::string(20, 'e'),
         std::string(255, 'a')},
        {"long, cut between characters", long_plain + accented_tail + ".pdf",
         long_plain + accented_tail.substr(0, 50) + ".pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_download_name(c.suggested), c.offered) << c.what;
    }
}

TEST(DownloadNamesTest, WritesUnderAHiddenUniqueNameBesideTheFile) {
    const std::string long_name = std::string(250, 'r') + ".pdf";
    const struct {
        const char* what;
        std::string final_name;
        std::string unique;
        std::string temporary;
        std::size_t engine_suffix = 0;
    } cases[] = {
        {"plain", "report.pdf", "a1B2c3", ".report.pdf.a1B2c3.part"},
        {"other unique", "report.pdf", "zz9zz9", ".report.pdf.zz9zz9.part"},
        {"hidden final name", ".notes", "a1B2c3", "..notes.a1B2c3.part"},
        {"long final name", long_name, "a1B2c3", "." + std::string(242, 'r') + ".a1B2c3.part"},
        {"long, cut between characters", std::string(241, 'r') + "\xC3\xA9\xC3\xA9", "a1B2c3",
         "." + std::string(241, 'r') + ".a1B2c3.part"},
        {"room for the engine's suffix", long_name, "a1B2c3",
         "." + std::string(231, 'r') + ".a1B2c3.part", 11},
    };
    for (const auto& c : cases) {
        const auto temporary = temporary_download_name(c.final_name, c.unique, c.engine_suffix);
        EXPECT_EQ(temporary, c.temporary) << c.what;
        EXPECT_LE(temporary.size() + c.engine_suffix, MAX_FILE_NAME_BYTES) << c.what;
    }
}

}  // namespace
}  // namespace corvena::shell
