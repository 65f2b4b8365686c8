// Parses URLs read from standard input, one JSON value a line: an input string, or an array
// [input, base]. Prints one compact JSON line for each: the URL API's fields, or
// {"failure":true} when the input (or its base) does not parse.
// Exits with 2 at the first line that is neither form.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_writer.hpp"
#include "core/url/url.hpp"

namespace {

std::string describe(const corvena::url::Url& url) {
    corvena::json::ObjectWriter out;
    out.string_member("href", url.href())
        .string_member("protocol", url.protocol())
        .string_member("username", url.username)
        .string_member("password", url.password)
        .string_member("host", url.host_and_port())
        .string_member("hostname", url.hostname())
        .string_member("port", url.port_text())
        .string_member("pathname", url.pathname())
        .string_member("search", url.search())
        .string_member("hash", url.hash());
    return std::move(out).finish();
}

std::optional<corvena::url::Url> parse_request(const std::string& input, const std::string* base) {
    if (!base) return corvena::url::parse(input);
    const auto base_url = corvena::url::parse(*base);
    if (!base_url) return std::nullopt;
    return corvena::url::parse(input, &*base_url);
}

}  // namespace

int main() {
    std::string line;
    for (long number = 1; std::getline(std::cin, line); ++number) {
        const auto request = nlohmann::json::parse(line, nullptr, false);
        std::optional<corvena::url::Url> url;
        if (request.is_string()) {
            url = parse_request(request.get<std::string>(), nullptr);
        } else if (request.is_array() && request.size() == 2 && request[0].is_string() &&
                   request[1].is_string()) {
            const auto base = request[1].get<std::string>();
            url = parse_request(request[0].get<std::string>(), &base);
        } else {
            std::cerr << "line " << number << ": expected a string or [input, base]\n";
            return 2;
        }
        std::cout << (url ? describe(*url) : R"({"failure":true})") << '\n' << std::flush;
    }
    return 0;
}
