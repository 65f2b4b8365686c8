/*
 * Reads two address settings from a registry policy key, the machine's value before the user's.
 * Each value is looked up separately, so one may come from HKLM and the other from HKCU. Values
 * that are present but unusable add a line to the shared `problems` list and count as not set.
 */
#include "os/managed_addresses.hpp"

#include <vector>

#include "os/error_text.hpp"
#include "os/win32/wide_text.hpp"
#include "os/win32/windows_api.hpp"

namespace corvena::os {
namespace {

std::optional<std::string> policy_value(HKEY root, const char* root_name, const std::wstring& key,
                                        const wchar_t* name, std::vector<std::string>& problems) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return std::nullopt;  // no policy here
    }
    const std::string where = std::string(root_name) + "\\" + to_utf8(key) + "\\" + to_utf8(name);
    std::optional<std::string> value;
    DWORD type = 0;
    DWORD bytes = 0;
    // Asks for type and size alone, so that the type is checked before memory is set aside.
    LSTATUS status = ::RegQueryValueExW(opened, name, nullptr, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) {
        // not set
    } else if (status != ERROR_SUCCESS) {
        problems.push_back("cannot read " + where + ": " + error_text(static_cast<int>(status)));
    } else if (type != REG_SZ) {
        problems.push_back(where + " is not a string value");
    } else {
        // Room for a terminator that the stored text may lack.
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
        // Offers all but the last character, which stays zero: a 10-byte value gets 6 characters
        // of room and 10 bytes on offer. A value that grew since the first query no longer fits
        // and is reported.
        bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
        status = ::RegQueryValueExW(opened, name, nullptr, &type,
                                    reinterpret_cast<BYTE*>(text.data()), &bytes);
        if (status == ERROR_SUCCESS && type == REG_SZ) {
            // Reads up to the first zero character.
            value = to_utf8(text.data());
        } else {
            problems.push_back("cannot read " + where + ": " +
                               error_text(static_cast<int>(status)));
        }
    }
    ::RegCloseKey(opened);
    return value;
}

std::optional<std::string> machine_then_user(const std::wstring& key, const wchar_t* name,
                                             std::vector<std::string>& problems) {
    // An empty machine string still counts as set and hides the user's value. A machine value with
    // a problem does not: the user's is tried next.
    if (auto machine = policy_value(HKEY_LOCAL_MACHINE, "HKLM", key, name, problems)) {
        return machine;
    }
    return policy_value(HKEY_CURRENT_USER, "HKCU", key, name, problems);
}

}  // namespace

ManagedAddressValues read_managed_addresses(const ManagedAddressSource& source) {
    ManagedAddressValues values;
    // Without a key name there is no policy to read, and the registry is not touched.
    if (source.policy_key.empty()) return values;
    const std::wstring key = to_wide(source.policy_key);
    values.lan = machine_then_user(key, L"LanAddress", values.problems);
    values.internet = machine_then_user(key, L"InternetAddress", values.problems);
    return values;
}

}  // namespace corvena::os
