// Arbitrary argument text through the frame: parsing, string_argument and the dispatch must never
// crash, and every answer must be one valid JSON value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto body = nlohmann::json::parse(input, nullptr, false);
    if (body.is_discarded()) return 0;
    corvena::CommandCall call;
    call.body = std::move(body);
    for (const auto* key : {"address", "derB64"}) {
        auto taken = corvena::string_argument(call, "fuzz", key);
        if (!taken && taken.error().empty()) std::abort();
    }
    // "product" runs no OS work; the others would start programs or connect, so only "product".
    call.command = "product";
    int answers = 0;
    corvena::CommandReply reply([&](bool, std::string json) {
        ++answers;
        if (nlohmann::json::parse(json, nullptr, false).is_discarded()) std::abort();
    });
    if (!corvena::handle_command(call, reply) || answers != 1) std::abort();
    return 0;
}
