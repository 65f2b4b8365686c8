#pragma once
// The page that a window shows in place of a school page that could not be loaded. The backend
// shows it as the document of the address that failed, so that reloading retries that address and
// history keeps its place.

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/packaged_origin.hpp"

namespace corvena::shell {

enum class LoadFailure {
    unreachable,            // no connection, no name, no answer
    untrusted_certificate,  // the server's certificate is not trusted on this computer
};

struct LoadErrorPage {
    std::string_view address;  // the address that failed, shown as text
    LoadFailure failure = LoadFailure::unreachable;
    std::string_view product_name;
    // "#rgb" or "#rrggbb"; anything else gives the start page's default brand colour.
    std::string_view brand_color;
};

// The brand colour of the start page before the product's colour is known.
inline constexpr std::string_view DEFAULT_BRAND_COLOR = "#1e2a78";

// The most characters of a failed address that the page shows: a page can send the window to an
// address of megabytes, whose whole text the engine would take long to lay out.
inline constexpr std::size_t MAX_SHOWN_ADDRESS = 300;

// `address` as the page shows it: whole when it has at most MAX_SHOWN_ADDRESS characters (code
// points), else its first MAX_SHOWN_ADDRESS characters followed by "…". Retrying uses the whole
// address all the same: it stays the document's address.
[[nodiscard]] std::string shown_address(std::string_view address);

// True for an address whose failed load gets the page: an http or https address outside
// `packaged`. The packaged pages, other schemes and unparsable text keep the engine's own handling.
[[nodiscard]] bool shows_load_error_page(std::string_view address, const PackagedOrigin& packaged);

// The whole HTML document, in the start page's look: the product name in the brand colour, the
// heading "Cannot open the system right now", the address (shown_address, HTML-escaped like the
// product name),
// and a "Try again" button (id "retry") that reloads the document. Below the heading:
//   unreachable             "Check the network cable or Wi-Fi, then try again."
//   untrusted_certificate   "The server's certificate is not trusted on this computer." and
//                           "An installer can trust it on the setup screen (Ctrl+Alt+Shift+F9).",
//                           with a link (id "open-setup") "Open the setup screen" to the start
//                           page of `packaged` with "?setup=1".
// The main element (id "load-error") carries the failure as data-failure="unreachable" or
// "untrusted-certificate".
std::string load_error_page(const LoadErrorPage& page, const PackagedOrigin& packaged);

}  // namespace corvena::shell
