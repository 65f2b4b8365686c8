#include "commands/app_certificate_store.hpp"
#include "commands/certutil_trust.hpp"
#include "commands/commands.hpp"
#include "core/base64.hpp"
#include "os/user_root_store.hpp"

namespace corvena::commands {
namespace {

CommandResult result_of(const std::expected<TrustOutcome, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    if (*outcome != TrustOutcome::added) {
        return std::unexpected("The certificate was not added (cancelled or refused).");
    }
    return "null";
}

}  // namespace

void trust_certificate(std::string_view der_b64, CommandDone done) {
    const auto der = base64::decode(der_b64);
    if (!der) return done(std::unexpected(der.error()));
    if (os::kUserRootStore) return done(result_of(add_with_certutil(*der)));
    add_to_app_store(*der,
                     [done = std::move(done)](std::expected<TrustOutcome, std::string> outcome) {
                         done(result_of(outcome));
                     });
}

}  // namespace corvena::commands
