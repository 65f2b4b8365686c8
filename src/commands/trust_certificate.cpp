#include "commands/app_certificate_store.hpp"
#include "commands/certutil_trust.hpp"
#include "commands/commands.hpp"
#include "core/base64.hpp"
#include "os/user_root_store.hpp"

namespace corvena::commands {

CommandResult trust_certificate(std::string_view der_b64) {
    const auto der = base64::decode(der_b64);
    if (!der) return std::unexpected(der.error());
    const auto outcome = os::kUserRootStore ? add_with_certutil(*der) : add_to_app_store(*der);
    if (!outcome) return std::unexpected(outcome.error());
    if (*outcome != TrustOutcome::added) {
        return std::unexpected("The certificate was not added (cancelled or refused).");
    }
    return "null";
}

}  // namespace corvena::commands
