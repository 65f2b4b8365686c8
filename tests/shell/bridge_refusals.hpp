#pragma once
// Who the bridge refuses, written once for the window tests of every backend: the callers that are
// refused, the names each is refused, and the refusal text. Each backend plays every caller kind
// in a switch with no default, so a kind added here and not played fails the build.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvena::testing::bridge_refusals {

enum class Caller : std::uint8_t {
    school_page,
    school_page_frame,
    school_frame_in_start_page,
    packaged_frame_in_school_page,
    no_origin,
    packaged_page_navigating_away,
    look_alike_origin,
};

struct CallerCase {
    Caller kind;
    std::string_view description;
};

inline constexpr CallerCase kCallers[] = {
    {Caller::school_page, "a school page as the top-level document"},
    {Caller::school_page_frame, "a frame of a school page, inside it"},
    {Caller::school_frame_in_start_page, "a school frame inside the start page"},
    {Caller::packaged_frame_in_school_page,
     "a packaged (start-page origin) frame in a school page"},
    {Caller::no_origin, "a document whose call carries no origin"},
    {Caller::packaged_page_navigating_away,
     "the packaged page once a navigation away from it has started"},
    {Caller::look_alike_origin, "a document whose origin resembles the packaged one"},
};

struct Name {
    std::string_view name;
    // JSON text of an argument object that passes the command's own check.
    std::string_view arguments;
};

// Every command of the program, an unknown name and built-in operations.
inline constexpr Name kNames[] = {
    {"product", "{}"},
    {"open_in_browser", R"({"address":"http://127.0.0.1:9/"})"},
    {"server_certificate", R"({"address":"http://127.0.0.1:9/"})"},
    {"trust_certificate", R"({"derB64":"AAAA"})"},
    {"managed_addresses", "{}"},
    {"no_such_command", "{}"},
    {"plugin:app|version", "{}"},
    {"plugin:window|inner_size", "{}"},
};

inline std::string refusal_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

// Addresses whose origins resemble the packaged origin `scheme`://`host` without being it: a
// longer host, the host as user info, a port, the other of http and https, and opaque origins.
inline std::vector<std::string> look_alike_addresses(std::string_view scheme,
                                                     std::string_view host) {
    const std::string at = std::string(scheme) + "://" + std::string(host);
    const std::string twin = scheme == "https" ? "http" : "https";
    return {
        at + ".evil.test/", at + "@evil.test/",
        at + ":8080/",      twin + "://" + std::string(host) + "/",
        "about:blank",      "data:text/html,hello",
    };
}

}  // namespace corvena::testing::bridge_refusals
