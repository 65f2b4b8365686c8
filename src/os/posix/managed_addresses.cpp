/*
 * Reads the optional strings "lan" and "internet" from a JSON file. A file that does not exist is
 * normal and gives no values and no problem. Other trouble is added to the problems returned with
 * the values, and a bad member does not stop the other from being read.
 */
#include "os/managed_addresses.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "os/files.hpp"

namespace corvena::os {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, const char* key,
                                         const std::filesystem::path& file,
                                         std::vector<std::string>& problems) {
    const auto found = object.find(key);
    // An explicit null means the same as leaving the member out.
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        problems.push_back(file.string() + ": \"" + key + "\" is not a string");
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

ManagedAddressValues read_managed_addresses(const ManagedAddressSource& source) {
    ManagedAddressValues values;
    std::error_code error;
    // With an error_code, exists() does not throw; a path it cannot examine counts as absent.
    if (source.file.empty() || !std::filesystem::exists(source.file, error)) return values;
    const auto text = read_file(source.file);
    if (!text) {
        values.problems.push_back("cannot read " + source.file.string() + ": " + text.error());
        return values;
    }
    // Without exceptions, malformed JSON parses to a discarded value, which is not an object, so
    // the check below catches both cases.
    const auto document = nlohmann::json::parse(*text, nullptr, false);
    if (!document.is_object()) {
        values.problems.push_back(source.file.string() + " is not a JSON object");
        return values;
    }
    values.lan = string_member(document, "lan", source.file, values.problems);
    values.internet = string_member(document, "internet", source.file, values.problems);
    return values;
}

}  // namespace corvena::os
