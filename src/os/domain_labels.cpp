#include "os/domain_labels.hpp"

#include <algorithm>

namespace corvena::domain {
namespace {

// The full stops that UTS #46 maps to ".": U+002E, U+3002, U+FF0E, U+FF61.
std::size_t full_stop_length(std::string_view s) {
    if (s.starts_with('.')) return 1;
    for (const std::string_view stop : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
        if (s.starts_with(stop)) return stop.size();
    }
    return 0;
}

}  // namespace

std::vector<std::string_view> split_labels(std::string_view domain) {
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    for (std::size_t i = 0; i < domain.size();) {
        if (const auto stop = full_stop_length(domain.substr(i)); stop > 0) {
            labels.push_back(domain.substr(start, i - start));
            i += stop;
            start = i;
        } else {
            ++i;
        }
    }
    labels.push_back(domain.substr(start));
    return labels;
}

bool is_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace corvena::domain
