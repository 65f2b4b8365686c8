// Arbitrary input through the URL parser, alone and against a base (the input's first line,
// when it parses). Whatever parses must serialise to an href that parses again to itself, and
// the getters must never crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/url/url.hpp"

namespace {

void check(const corvena::url::Url& url) {
    const std::string href = url.href();
    const auto again = corvena::url::parse(href);
    if (!again || again->href() != href) std::abort();
    (void)url.origin();
    (void)url.host_and_port();
    (void)url.search();
    (void)url.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto url = corvena::url::parse(input)) check(*url);

    const auto newline = input.find('\n');
    if (newline == std::string_view::npos) return 0;
    const auto base = corvena::url::parse(input.substr(0, newline));
    if (!base) return 0;
    if (const auto url = corvena::url::parse(input.substr(newline + 1), &*base)) check(*url);
    return 0;
}
