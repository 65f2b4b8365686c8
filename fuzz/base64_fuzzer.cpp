// The strict decoder accepts exactly the encoder's output: whatever it decodes encodes back to the
// same text, whatever the encoder writes decodes back to the same bytes, and every fault names a
// position and byte that are really there.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.hpp"

namespace {

// The number after `prefix` at the start of `text`, and the rest after it.
bool take_number(std::string_view& text, std::string_view prefix, std::size_t& number) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// "… {byte}, offset {pos}." must name the byte at pos.
bool names_a_real_symbol(std::string_view message, std::string_view prefix,
                         std::string_view input) {
    std::size_t byte = 0, offset = 0;
    return take_number(message, prefix, byte) && take_number(message, ", offset ", offset) &&
           message == "." && offset < input.size() &&
           static_cast<unsigned char>(input[offset]) == byte;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvena;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto decoded = base64::decode(text);
    if (decoded) {
        if (base64::encode(*decoded) != text) std::abort();
    } else {
        const std::string& message = decoded.error();
        std::string_view rest = message;
        std::size_t length = 0;
        const bool known = names_a_real_symbol(message, "Invalid symbol ", text) ||
                           names_a_real_symbol(message, "Invalid last symbol ", text) ||
                           message == "Invalid padding" ||
                           (take_number(rest, "Invalid input length: ", length) && rest.empty() &&
                            length == size && size % 4 == 1);
        if (!known) std::abort();
    }

    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto back = base64::decode(base64::encode(bytes));
    if (!back || *back != bytes) std::abort();
    return 0;
}
