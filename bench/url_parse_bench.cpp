// URL parsing speed: 10,000 addresses generated from a fixed seed (mostly ASCII host names, some
// internationalised ones, some IPv4 and IPv6 addresses), each parsed once per pass; prints the
// median pass time over the passes. Not a test: figures are printed, never judged.
//
//   corvena-url-bench [passes]   (default 41)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/url/url.hpp"

namespace {

// A small fixed-seed generator (xorshift64*), so every run and every tree sees the same input.
class Random {
  public:
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(N)];
    }

  private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

constexpr std::array<const char*, 12> ascii_labels = {
    "school",        "Portal",         "www", "intranet", "mail",  "moodle", "EXAMPLE",
    "lernplattform", "gymnasium-nord", "cdn", "login",    "static"};
constexpr std::array<const char*, 10> idn_labels = {
    "bücher", "München", "日本語",        "пример", "δοκιμή",
    "faß",    "☃",       "xn--bcher-kva", "école",  "ＳＣＨＵＬＥ"};
constexpr std::array<const char*, 6> tlds = {"de", "example", "org", "edu", "ch", "at"};
constexpr std::array<const char*, 8> paths = {"/",
                                              "/login",
                                              "/s/your-school/",
                                              "/index.php?id=42",
                                              "/a/b/c/../d",
                                              "/kurs/view.php?id=7#top",
                                              "/%7Euser/file.html",
                                              "/search?q=a+b&lang=de"};

std::string host_name(Random& r, bool idn) {
    std::string host;
    const std::size_t labels = 1 + r.below(3);
    for (std::size_t i = 0; i < labels; ++i) {
        host += idn && i == 0 ? r.pick(idn_labels) : r.pick(ascii_labels);
        host += '.';
    }
    return host + r.pick(tlds);
}

std::string ip_host(Random& r) {
    std::string out;
    switch (r.below(3)) {
        case 0:
            for (int i = 0; i < 4; ++i) {
                if (i > 0) out += '.';
                out += std::to_string(r.below(i == 0 ? 224 : 256));
            }
            return out;
        case 1:
            out = "0x7f.0.0.";
            out += std::to_string(1 + r.below(254));
            return out;
        default:
            out = "[2001:db8::";
            out += std::to_string(r.below(10000));
            out += ']';
            return out;
    }
}

std::vector<std::string> addresses(std::size_t count) {
    Random r;
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t kind = r.below(100);  // 80 ASCII, 10 IDN, 10 IP
        const std::string host = kind < 80   ? host_name(r, false)
                                 : kind < 90 ? host_name(r, true)
                                             : ip_host(r);
        std::string address = r.below(4) == 0 ? "http://" : "https://";
        address += host;
        if (r.below(8) == 0) {
            address += ':';
            address += std::to_string(8000 + r.below(1000));
        }
        address += r.pick(paths);
        out.push_back(std::move(address));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    const auto inputs = addresses(10'000);
    std::size_t parsed = 0, checksum = 0;
    std::vector<double> times;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& input : inputs) {
            if (const auto url = corvena::url::parse(input)) {
                ++parsed;
                checksum += url->host ? url->host->size() : 0;
            }
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    std::ranges::sort(times);
    const double median = times[times.size() / 2];
    std::printf(
        "%zu addresses, %d passes: median %.2f ms a pass (%.0f ns an address), "
        "fastest %.2f ms; %zu parsed, checksum %zu\n",
        inputs.size(), passes, median, median * 1e6 / double(inputs.size()), times.front(),
        parsed / static_cast<std::size_t>(passes), checksum);
    return 0;
}
