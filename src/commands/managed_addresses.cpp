#include <iostream>
#include <optional>
#include <string>

#include "commands/commands.hpp"
#include "core/json_writer.hpp"
#include "core/url/url.hpp"
#include "product/product.hpp"

namespace corvena::commands {
namespace {

os::ManagedAddressSource default_source() {
    return {
        .file = std::filesystem::path("/etc") / std::string(PRODUCT.key) / "addresses.json",
        .policy_key = "Software\\Policies\\Dravik\\" + std::string(PRODUCT.name),
    };
}

os::ManagedAddressSource& source() {
    static os::ManagedAddressSource configured = default_source();
    return configured;
}

// The address as an http(s) URL's serialization; anything else is left out, with a line on
// standard error, so that the page never sees it.
std::string checked(const std::optional<std::string>& value, std::string_view which) {
    if (!value || value->empty()) return {};
    const auto url = url::parse(*value);
    if (!url || (url->scheme != "http" && url->scheme != "https")) {
        std::cerr << "The administrator's " << which << " address is not a web address and is "
                  << "ignored: " << *value << std::endl;
        return {};
    }
    return url->href();
}

}  // namespace

void use_managed_address_source(os::ManagedAddressSource replacement) {
    source() = std::move(replacement);
}

CommandResult managed_addresses() {
    const auto values = os::read_managed_addresses(source());
    for (const auto& problem : values.problems) {
        std::cerr << "The administrator's addresses: " << problem << std::endl;
    }
    const std::string lan = checked(values.lan, "school-network");
    const std::string internet = checked(values.internet, "internet");
    if (lan.empty() && internet.empty()) return "null";
    return json::ObjectWriter()
        .string_member("lan", lan)
        .string_member("internet", internet)
        .finish();
}

}  // namespace corvena::commands
