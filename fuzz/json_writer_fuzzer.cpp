// The writer's output must always be valid JSON that reads back as the input, or as the input
// with invalid UTF-8 replaced.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string text = corvena::json::quote(input);
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_string()) std::abort();
    // Valid UTF-8 must come back unchanged; nlohmann refuses to dump invalid UTF-8 in strict mode.
    bool valid = true;
    try {
        (void)nlohmann::json(std::string(input)).dump();
    } catch (const nlohmann::json::type_error&) {
        valid = false;
    }
    if (valid && parsed.get<std::string>() != input) std::abort();
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) std::abort();  // no raw control character
    }
    return 0;
}
