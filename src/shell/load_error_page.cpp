#include "shell/load_error_page.hpp"

#include <algorithm>

#include "core/url/url.hpp"

namespace corvena::shell {
namespace {

// The start page's colours, font and card, cut down to what this page uses.
constexpr std::string_view kStyle =
    ":root{--border:#dfe3ea;--muted:#5b6475;--text:#1b2333}"
    "*,*::before,*::after{box-sizing:border-box}"
    "html,body{margin:0;min-height:100%;color:var(--text);"
    "font:15px/1.45 \"Segoe UI Variable Text\",\"Segoe UI\",system-ui,sans-serif;background:"
    "radial-gradient(60vmax 60vmax at 12% 8%,color-mix(in srgb,var(--brand) 26%,transparent),"
    "transparent 60%),"
    "radial-gradient(50vmax 50vmax at 90% 20%,rgba(255,196,76,.22),transparent 60%),"
    "radial-gradient(60vmax 60vmax at 70% 100%,color-mix(in srgb,var(--brand) 18%,transparent),"
    "transparent 60%),#eef1f7}"
    "body{display:flex;align-items:center;justify-content:center;padding:24px;min-height:100vh}"
    ".card{width:100%;max-width:440px;background:rgba(255,255,255,.72);"
    "border:1px solid rgba(255,255,255,.8);border-radius:22px;padding:30px 26px;"
    "text-align:center;-webkit-backdrop-filter:blur(22px) saturate(1.4);"
    "backdrop-filter:blur(22px) saturate(1.4);"
    "box-shadow:0 1px 2px rgba(15,23,42,.05),0 18px 50px rgba(15,23,42,.12)}"
    ".product{margin:0 0 8px;font-size:13px;font-weight:600;letter-spacing:.06em;"
    "text-transform:uppercase;color:var(--brand)}"
    "h1{font-size:20px;margin:4px 0 6px}"
    ".muted{color:var(--muted);margin:0 0 14px}"
    ".address{margin:0;font-size:13px;color:var(--muted);word-break:break-all}"
    ".actions{display:flex;gap:10px;justify-content:center;align-items:center;flex-wrap:wrap;"
    "margin-top:18px}"
    "button{height:38px;padding:0 16px;border-radius:10px;border:1px solid var(--brand);"
    "background:var(--brand);font:inherit;font-weight:600;color:#fff;cursor:pointer}"
    "button:hover{filter:brightness(.92)}"
    ".link{color:var(--muted);font-weight:500;text-decoration:none;padding:0 16px}"
    ".link:hover{text-decoration:underline}";

constexpr std::string_view kHeading = "Cannot open the system right now";

// The entity that stands for `c` in HTML text and attribute values; empty when `c` stands as is.
std::string_view entity(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        default:
            return {};
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (const auto replacement = entity(c); !replacement.empty()) {
            out += replacement;
        } else {
            out += c;
        }
    }
    return out;
}

// The colour goes into a style sheet, where HTML escaping means nothing: only a plain hex colour
// is taken.
std::string_view brand_color(std::string_view color) {
    const bool hex =
        (color.size() == 4 || color.size() == 7) && color.front() == '#' &&
        std::all_of(color.begin() + 1, color.end(), [](unsigned char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
    return hex ? color : DEFAULT_BRAND_COLOR;
}

std::string_view failure_name(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::unreachable:
            return "unreachable";
        case LoadFailure::untrusted_certificate:
            return "untrusted-certificate";
    }
    return "unreachable";
}

std::string explanation(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::unreachable:
            return "<p class=\"muted\">Check the network cable or Wi-Fi, then try again.</p>";
        case LoadFailure::untrusted_certificate:
            return "<p class=\"muted\">The server's certificate is not trusted on this "
                   "computer.</p>"
                   "<p class=\"muted\">An installer can trust it on the setup screen "
                   "(Ctrl+Alt+Shift+F9).</p>";
    }
    return {};
}

std::string extra_actions(LoadFailure failure, const PackagedOrigin& packaged) {
    switch (failure) {
        case LoadFailure::unreachable:
            return {};
        case LoadFailure::untrusted_certificate:
            return "<a id=\"open-setup\" class=\"link\" href=\"" +
                   escaped(packaged.origin() + "/index.html?setup=1") +
                   "\">Open the setup screen</a>";
    }
    return {};
}

}  // namespace

std::string shown_address(std::string_view address) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < address.size(); ++at) {
        // A character begins at every byte that does not continue a UTF-8 sequence.
        if ((static_cast<unsigned char>(address[at]) & 0xC0) == 0x80) continue;
        if (characters++ == MAX_SHOWN_ADDRESS) return std::string(address.substr(0, at)) + "…";
    }
    return std::string(address);
}

bool shows_load_error_page(std::string_view address, const PackagedOrigin& packaged) {
    const auto parsed = url::parse(address);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https") &&
           !is_packaged_address(address, packaged);
}

std::string load_error_page(const LoadErrorPage& page, const PackagedOrigin& packaged) {
    const std::string name = escaped(page.product_name);
    std::string html =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>" +
        name + "</title><style>:root{--brand:" + std::string(brand_color(page.brand_color)) + "}";
    html += kStyle;
    html += "</style></head><body><main id=\"load-error\" class=\"card\" data-failure=\"";
    html += failure_name(page.failure);
    html += "\"><p class=\"product\">" + name + "</p><h1>";
    html += kHeading;
    html += "</h1>" + explanation(page.failure);
    html += "<p id=\"failed-address\" class=\"address\">" + escaped(shown_address(page.address)) +
            "</p>";
    html +=
        "<div class=\"actions\"><button type=\"button\" id=\"retry\" "
        "onclick=\"location.reload()\">Try again</button>";
    html += extra_actions(page.failure, packaged);
    html += "</div></main></body></html>";
    return html;
}

}  // namespace corvena::shell
