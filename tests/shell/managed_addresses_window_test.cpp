// The administrator's addresses in the real app: with nothing saved, the start page opens the
// school at the address from the administrator's file and keeps it.
#include <filesystem>
#include <fstream>

#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

using ManagedAddressesWindowTest = WindowTest;

TEST_F(ManagedAddressesWindowTest, OpensTheSchoolAtTheAdministratorsAddress) {
    const fs::path file = profile_.root() / "etc" / "addresses.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << Json{{"lan", school().http() + "/"}, {"internet", "ftp://not.web"}};

    AppSession app(profile_, {{"CORVENA_TEST_MANAGED_ADDRESSES", file.string()}});
    ASSERT_TRUE(app.wait_until("location.href === '" + school().http() + "/'"));
    EXPECT_EQ(app.close(), 0);

    // The record was stored at the packaged origin with the administrator's address: the next
    // start opens the school also without the file.
    fs::remove(file);
    AppSession again(profile_, {{"CORVENA_TEST_MANAGED_ADDRESSES", file.string()}});
    ASSERT_TRUE(again.wait_until("location.href === '" + school().http() + "/'"));
    EXPECT_EQ(again.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
