#include "commands/commands.hpp"
#include "core/url/url.hpp"
#include "os/process.hpp"

namespace corvena::commands {

CommandResult open_in_browser(std::string_view address) {
    const auto url = url::parse(address);
    if (!url) return std::unexpected("Not a web address.");
    if (url->scheme != "http" && url->scheme != "https")
        return std::unexpected("Only web addresses.");
    const std::string args[] = {url->href()};
    if (auto started = os::start_detached(os::browser_opener(), args); !started) {
        return std::unexpected(started.error());
    }
    return "null";
}

}  // namespace corvena::commands
