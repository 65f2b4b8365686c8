#include "shell/webkitgtk/certificate_trust.hpp"

#include <iostream>
#include <memory>
#include <string>

#include "commands/app_certificate_store.hpp"
#include "core/base64.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace corvena::shell::webkitgtk {
namespace {

using commands::TrustedCertificate;
using commands::TrustRequest;

std::string pem_of(std::span<const std::uint8_t> der) {
    const std::string body = base64::encode(der);
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    for (std::size_t i = 0; i < body.size(); i += 64) pem += body.substr(i, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
}

bool allow(WebKitWebContext* context, const TrustedCertificate& certificate) {
    GError* error = nullptr;
    GObjectPtr<GTlsCertificate> tls(
        g_tls_certificate_new_from_pem(pem_of(certificate.der).c_str(), -1, &error));
    if (!tls) {
        std::cerr << "The web engine cannot use a trusted certificate: "
                  << (error ? error->message : "unknown error") << '\n';
        g_clear_error(&error);
        return false;
    }
    for (const auto& host : certificate.hosts) {
        // The engine names an IPv6 host without the brackets that URLs put around it.
        const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
        const std::string engine_host = bracketed ? host.substr(1, host.size() - 2) : host;
        webkit_web_context_allow_tls_certificate_for_host(context, tls.get(), engine_host.c_str());
    }
    return true;
}

std::string escaped(std::string_view text) {
    GCharPtr markup(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    return markup.get();
}

bool confirm(GtkWindow* parent, const TrustRequest& request) {
    std::string hosts;
    for (const auto& host : request.hosts) hosts += (hosts.empty() ? "" : ", ") + host;
    const auto flags =
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Trust this server's certificate?");
    const std::string details =
        "The app will accept this certificate for " + escaped(hosts) +
        ".\n\nSHA-256 fingerprint:\n<tt>" + escaped(request.sha256) +
        "</tt>\n\nTrust it only if this fingerprint matches the one on the server's handover "
        "sheet.";
    gtk_message_dialog_format_secondary_markup(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Trust this server?");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Trust",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_ACCEPT;
}

}  // namespace

void install_certificate_trust(WebKitWebContext* context,
                               std::function<GtkWindow*()> dialog_parent) {
    const std::shared_ptr<WebKitWebContext> held(WEBKIT_WEB_CONTEXT(g_object_ref(context)),
                                                 [](WebKitWebContext* c) { g_object_unref(c); });
    for (const auto& certificate : commands::saved_trusted_certificates()) {
        allow(held.get(), certificate);
    }
    commands::set_trust_applier(
        [held](const TrustedCertificate& certificate) { return allow(held.get(), certificate); });
    commands::set_trust_confirmation(
        [parent = std::move(dialog_parent)](const TrustRequest& request) {
            return confirm(parent ? parent() : nullptr, request);
        });
}

}  // namespace corvena::shell::webkitgtk
