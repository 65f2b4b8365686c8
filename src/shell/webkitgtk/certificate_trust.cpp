#include "shell/webkitgtk/certificate_trust.hpp"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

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

// One open confirmation. It ends once: with the user's answer, or as cancelled when the dialog
// goes (its window closed) or the page that asked goes away (a navigation or reload starts).
struct PendingConfirmation {
    commands::TrustDecided decided;
    GtkWidget* dialog = nullptr;
    WebKitWebView* view = nullptr;
    gulong load_handler = 0;

    void forget_view() {
        if (!view) return;
        g_signal_handler_disconnect(view, load_handler);
        g_object_weak_unref(G_OBJECT(view), on_view_gone, this);
        view = nullptr;
    }

    // Closes the dialog, then tells the answer: the next call may open a dialog of its own.
    void end(bool trust) {
        auto answer = std::exchange(decided, nullptr);
        if (!answer) return;
        forget_view();
        if (dialog) gtk_widget_destroy(std::exchange(dialog, nullptr));
        answer(trust);
    }

    static void on_response(GtkDialog*, gint response, gpointer data) {
        static_cast<PendingConfirmation*>(data)->end(response == GTK_RESPONSE_ACCEPT);
    }
    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<PendingConfirmation*>(data);
        self->dialog = nullptr;
        self->end(false);
        delete self;
    }
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_STARTED) static_cast<PendingConfirmation*>(data)->end(false);
    }
    static void on_view_gone(gpointer data, GObject*) {
        auto* self = static_cast<PendingConfirmation*>(data);
        self->view = nullptr;
        self->end(false);
    }
};

// Shows the question without a nested main loop; `decided` learns the answer.
void confirm(GtkWindow* parent, WebKitWebView* view, const TrustRequest& request,
             commands::TrustDecided decided) {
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

    auto* pending = new PendingConfirmation{std::move(decided), dialog};
    g_signal_connect(dialog, "response", G_CALLBACK(PendingConfirmation::on_response), pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(PendingConfirmation::on_destroy), pending);
    if (view) {
        pending->view = view;
        pending->load_handler = g_signal_connect(
            view, "load-changed", G_CALLBACK(PendingConfirmation::on_load_changed), pending);
        g_object_weak_ref(G_OBJECT(view), PendingConfirmation::on_view_gone, pending);
    }
    gtk_widget_show(dialog);
}

}  // namespace

void install_certificate_trust(WebKitWebContext* context, std::function<GtkWindow*()> dialog_parent,
                               std::function<WebKitWebView*()> calling_view) {
    const std::shared_ptr<WebKitWebContext> held(WEBKIT_WEB_CONTEXT(g_object_ref(context)),
                                                 [](WebKitWebContext* c) { g_object_unref(c); });
    for (const auto& certificate : commands::saved_trusted_certificates()) {
        allow(held.get(), certificate);
    }
    commands::set_trust_applier(
        [held](const TrustedCertificate& certificate) { return allow(held.get(), certificate); });
    commands::set_trust_confirmation(
        [parent = std::move(dialog_parent), view = std::move(calling_view)](
            const TrustRequest& request, commands::TrustDecided decided) {
            confirm(parent ? parent() : nullptr, view ? view() : nullptr, request,
                    std::move(decided));
        });
}

}  // namespace corvena::shell::webkitgtk
