// Trusted certificates in the web engine: the user's dialog, acceptance at once, and again after a
// restart. Needs an X display; skipped without one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "commands/app_certificate_store.hpp"
#include "commands/commands.hpp"
#include "product/app_identity.hpp"
#include "shell/webkitgtk/certificate_trust.hpp"
#include "support/loopback_servers.hpp"
#include "support/test_certificates.hpp"

namespace corvena {
namespace {

namespace fs = std::filesystem;
using shell::webkitgtk::install_certificate_trust;

const std::string kNotAdded = "The certificate was not added (cancelled or refused).";

struct LoadOutcome {
    std::string result;  // "loaded: <title>", "tls-error" or "failed: <message>"
    GMainLoop* loop = nullptr;
};

// Loads `url` in a new web view of `context` and tells how it ended.
std::string load(WebKitWebContext* context, const std::string& url) {
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    LoadOutcome outcome;
    outcome.loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(+[](WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags,
                                    LoadOutcome* out) -> gboolean {
                         out->result = "tls-error";
                         return TRUE;
                     }),
                     &outcome);
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error,
                                    LoadOutcome* out) -> gboolean {
                         if (out->result.empty())
                             out->result = std::string("failed: ") + error->message;
                         return TRUE;
                     }),
                     &outcome);
    g_signal_connect(
        view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event, LoadOutcome* out) {
            if (event != WEBKIT_LOAD_FINISHED) return;
            if (!out->result.empty()) return g_main_loop_quit(out->loop);
            // The page's own title, read from its document.
            webkit_web_view_evaluate_javascript(
                web_view, "document.title", -1, nullptr, nullptr, nullptr,
                +[](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* done = static_cast<LoadOutcome*>(data);
                    JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                        WEBKIT_WEB_VIEW(source), result, nullptr);
                    gchar* title = value ? jsc_value_to_string(value) : nullptr;
                    done->result = std::string("loaded: ") + (title ? title : "");
                    g_free(title);
                    if (value) g_object_unref(value);
                    g_main_loop_quit(done->loop);
                },
                out);
        }),
        &outcome);
    const guint limit = g_timeout_add_seconds(
        30,
        +[](gpointer data) -> gboolean {
            auto* out = static_cast<LoadOutcome*>(data);
            out->result = "timed out";
            g_main_loop_quit(out->loop);
            return G_SOURCE_REMOVE;
        },
        &outcome);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    g_main_loop_run(outcome.loop);
    g_source_remove(limit);
    g_main_loop_unref(outcome.loop);
    gtk_widget_destroy(window);
    return outcome.result;
}

// Answers the trust dialog, once it shows, with a response given by the test.
struct DialogAnswer {
    GtkResponseType response = GTK_RESPONSE_CANCEL;
    int shown = 0;
    std::string text;  // primary and secondary text of the last one
    GtkWindow* parent = nullptr;
    guint source = 0;
};

gboolean answer_dialog(gpointer data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            continue;
        }
        gchar* primary = nullptr;
        gchar* secondary = nullptr;
        g_object_get(item->data, "text", &primary, "secondary-text", &secondary, nullptr);
        answer->text = std::string(primary ? primary : "") + "\n" + (secondary ? secondary : "");
        g_free(primary);
        g_free(secondary);
        answer->parent = gtk_window_get_transient_for(GTK_WINDOW(item->data));
        ++answer->shown;
        gtk_dialog_response(GTK_DIALOG(item->data), answer->response);
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
}

// trust_certificate's answer, the main loop running meanwhile as in the app.
CommandResult trust(const std::string& der_b64) {
    std::optional<CommandResult> result;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    commands::trust_certificate(der_b64, [&](CommandResult answer) {
        result = std::move(answer);
        g_main_loop_quit(loop);
    });
    const guint limit = g_timeout_add_seconds(
        60,
        +[](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    if (!result) g_main_loop_run(loop);
    g_source_remove(limit);
    g_main_loop_unref(loop);
    return result.value_or(std::unexpected("no answer"));
}

class CertificateTrustInTheWebEngine : public testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X display";
        char pattern[] = "/tmp/certificate-trust-window-XXXXXX";
        root_ = fs::path(::mkdtemp(pattern));
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
        parent_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        answer_.source = g_timeout_add(50, answer_dialog, &answer_);
    }
    void TearDown() override {
        if (root_.empty()) return;
        g_source_remove(answer_.source);
        gtk_widget_destroy(GTK_WIDGET(parent_));
        commands::set_trust_confirmation(nullptr);
        commands::set_trust_applier(nullptr);
        fs::remove_all(root_);
    }

    // A web context as at a fresh start of the app, with the trust installed.
    WebKitWebContext* start_context() {
        WebKitWebContext* context = webkit_web_context_new_ephemeral();
        contexts_.emplace_back(context, g_object_unref);
        install_certificate_trust(
            context, [this] { return parent_; }, [] { return nullptr; });
        return context;
    }
    fs::path folder() const { return root_ / std::string(APP_IDENTIFIER) / "trusted-certificates"; }

    fs::path root_;
    GtkWindow* parent_ = nullptr;
    DialogAnswer answer_;
    std::vector<std::unique_ptr<WebKitWebContext, decltype(&g_object_unref)>> contexts_;
};

TEST_F(CertificateTrustInTheWebEngine, AcceptsAConfirmedCertificateAtOnceAndAfterARestart) {
    const auto certificate =
        test::make_certificate({.alt_names = "DNS:school.test,IP:127.0.0.1,IP:::1"});
    test::LoopbackServer server(test::https_page_server(certificate, "School system"));
    test::LoopbackServer server6(test::https_page_server(certificate, "School system"), true);
    const std::string address = server.https_address() + "/";

    WebKitWebContext* context = start_context();
    ASSERT_EQ(load(context, address), "tls-error");

    // Probed at 127.0.0.1 only: the other names of the certificate are not trusted.
    const auto probed = commands::server_certificate(address);
    ASSERT_TRUE(probed.has_value()) << probed.error();
    const auto reply = nlohmann::json::parse(*probed);
    answer_.response = GTK_RESPONSE_ACCEPT;
    EXPECT_EQ(trust(reply["der_b64"].get<std::string>()), "null");
    EXPECT_EQ(answer_.shown, 1);
    EXPECT_EQ(answer_.parent, parent_);
    EXPECT_NE(answer_.text.find("127.0.0.1"), std::string::npos) << answer_.text;
    for (const auto& unprobed : {"school.test", "[::1]"}) {
        EXPECT_EQ(answer_.text.find(unprobed), std::string::npos)
            << unprobed << " in " << answer_.text;
    }
    EXPECT_NE(answer_.text.find(reply["sha256"].get<std::string>()), std::string::npos)
        << answer_.text;

    EXPECT_EQ(load(context, address), "loaded: School system");
    if (server6.listening()) {
        EXPECT_EQ(load(context, server6.https_address() + "/"), "tls-error");
    }

    // A new start: the saved certificate is accepted before any page asks, without a dialog.
    WebKitWebContext* restarted = start_context();
    EXPECT_EQ(load(restarted, address), "loaded: School system");
    EXPECT_EQ(answer_.shown, 1);
}

TEST_F(CertificateTrustInTheWebEngine, CancellingLeavesTheCertificateRefused) {
    const auto certificate = test::make_certificate();
    test::LoopbackServer server(test::https_page_server(certificate, "School system"));
    const std::string address = server.https_address() + "/";
    WebKitWebContext* context = start_context();

    const auto probed = commands::server_certificate(address);
    ASSERT_TRUE(probed.has_value()) << probed.error();
    answer_.response = GTK_RESPONSE_CANCEL;
    EXPECT_EQ(trust(nlohmann::json::parse(*probed)["der_b64"].get<std::string>()),
              std::unexpected(kNotAdded));
    EXPECT_EQ(answer_.shown, 1);
    EXPECT_EQ(load(context, address), "tls-error");
    EXPECT_FALSE(fs::exists(folder()) && !fs::is_empty(folder()));
}

TEST_F(CertificateTrustInTheWebEngine, ASavedCertificateTheEngineCannotUseIsSkipped) {
    fs::create_directories(folder());
    std::ofstream(folder() / "not-a-certificate.json")
        << R"({"hosts":["127.0.0.1"],"der_b64":"QUJD"})";
    testing::internal::CaptureStderr();
    start_context();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot use a trusted certificate"), std::string::npos) << said;
}

}  // namespace
}  // namespace corvena
