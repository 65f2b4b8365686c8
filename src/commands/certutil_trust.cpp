#include "commands/certutil_trust.hpp"

#include "os/files.hpp"
#include "os/process.hpp"
#include "product/product.hpp"

namespace corvena::commands {

std::expected<std::filesystem::path, std::string> certutil_file_path() {
    auto folder = os::temp_folder();
    if (!folder) return std::unexpected(folder.error());
    return *folder / (std::string(PRODUCT.key) + "-school-server.cer");
}

std::expected<TrustOutcome, std::string> add_with_certutil(std::span<const std::uint8_t> der) {
    const auto path = certutil_file_path();
    if (!path) return std::unexpected(path.error());
    if (auto written = os::write_file(*path, der); !written) {
        return std::unexpected(written.error());
    }
    const std::string args[] = {"-user", "-addstore", "Root", path->string()};
    const auto exit_code = os::run_and_wait("certutil", args);
    if (!exit_code) return std::unexpected(exit_code.error());
    (void)os::remove_file(*path);  // a file left behind is emptied by the next call
    return *exit_code == 0 ? TrustOutcome::added : TrustOutcome::refused;
}

}  // namespace corvena::commands
