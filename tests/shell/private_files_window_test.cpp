// What the app and its web engine store is the user's alone: no other account of the computer can
// read a cached school page, a cookie or local storage.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "product/app_identity.hpp"
#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

using PrivateFilesWindowTest = WindowTest;

TEST_F(PrivateFilesWindowTest, KeepsWhatASessionStoresToTheUser) {
    const std::string id(APP_IDENTIFIER);
    const std::vector<fs::path> folders = {profile_.root() / "data" / id,
                                           profile_.root() / "cache" / id,
                                           profile_.root() / "config" / id};
    // An earlier run, or another program, left one open to others.
    fs::create_directories(folders[1]);
    fs::permissions(folders[1], fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    {
        AppSession app(profile_);
        ASSERT_TRUE(app.wait_for_start_page_screen());
        // A page that a browser may keep in its cache, a cookie and local storage.
        app.open(school().http() +
                 "/__test/set-cookie?c=" + percent_encoded("session=pupil-7; Max-Age=3600"));
        app.open(FakeSchool::page(school().http(),
                                  "<p>Pupil: Ada Example</p>"
                                  "<script>localStorage.setItem('note', 'Ada')</script>") +
                 "&cache=" + percent_encoded("private, max-age=600"));
        ASSERT_TRUE(app.wait_until("localStorage.getItem('note') === 'Ada'"));
        EXPECT_EQ(app.close(), 0);
    }
    std::size_t files = 0;
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.string());
        ASSERT_TRUE(fs::is_directory(folder));
        std::vector<fs::path> all = {folder};
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            all.push_back(entry.path());
        }
        for (const auto& path : all) {
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
            if (S_ISLNK(st.st_mode)) continue;
            if (S_ISREG(st.st_mode)) ++files;
            EXPECT_EQ(st.st_mode & 077, 0u)
                << path << " has mode " << std::oct << (st.st_mode & 07777);
        }
    }
    // The session stored something to look at: the cookie database at least.
    EXPECT_TRUE(fs::exists(folders[0] / "cookies.sqlite"));
    EXPECT_GT(files, 1u);
}

}  // namespace
}  // namespace corvena::testing
