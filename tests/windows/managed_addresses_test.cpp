// The administrator's addresses from the registry: the policy key of the machine, then the user's.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/windows_test_support.hpp"

namespace corvena::testing {
namespace {

// Tests use this one path under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, so two values of
// the same name differ only in their root.
constexpr const wchar_t* kKey = L"Software\\Policies\\Dravik\\Corvena";

class ManagedAddressesRegistry : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Runs before and after each test, because registry values outlive the process and would show
    // up in the next test. It removes whatever stands under the key in both roots. The results are
    // ignored, as a key that does not exist is the normal case here.
    static void clear() {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    }
    static void set(HKEY root, const wchar_t* name, const std::wstring& value) {
        ASSERT_EQ(::RegSetKeyValueW(root, kKey, name, REG_SZ, value.c_str(),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    static void set_number(HKEY root, const wchar_t* name, DWORD value) {
        ASSERT_EQ(::RegSetKeyValueW(root, kKey, name, REG_DWORD, &value, sizeof value),
                  ERROR_SUCCESS);
    }
};

TEST_F(ManagedAddressesRegistry, NothingSetGivesNull) {
    EXPECT_EQ(call_command("managed_addresses", nlohmann::json::object()),
              std::make_pair(true, std::string("null")));
}

// The choice is made for each value, not for the whole key: the machine sets only LanAddress, so
// the user's InternetAddress still counts.
TEST_F(ManagedAddressesRegistry, TheMachinesValueWinsOverTheUsers) {
    set(HKEY_CURRENT_USER, L"LanAddress", L"https://10.0.0.5");
    set(HKEY_CURRENT_USER, L"InternetAddress", L"https://user.example");
    set(HKEY_LOCAL_MACHINE, L"LanAddress", L"https://192.168.1.10");
    EXPECT_EQ(call_command("managed_addresses", nlohmann::json::object()),
              std::make_pair(true, std::string(R"({"lan":"https://192.168.1.10/",)"
                                               R"("internet":"https://user.example/"})")));
}

TEST_F(ManagedAddressesRegistry, LeavesOutWhatIsNoWebAddress) {
    set(HKEY_LOCAL_MACHINE, L"LanAddress", L"ftp://192.168.1.10");
    // A value of the wrong type counts as not set, just like the ftp address.
    set_number(HKEY_CURRENT_USER, L"InternetAddress", 5);
    EXPECT_EQ(call_command("managed_addresses", nlohmann::json::object()),
              std::make_pair(true, std::string("null")));
    set(HKEY_CURRENT_USER, L"InternetAddress", L"https://school.example/s/x");
    // With one usable address the reply is an object again, and the machine's ftp value, still
    // set, appears as an empty string.
    EXPECT_EQ(call_command("managed_addresses", nlohmann::json::object()),
              std::make_pair(true, std::string(R"({"lan":"",)"
                                               R"("internet":"https://school.example/s/x"})")));
}

}  // namespace
}  // namespace corvena::testing
