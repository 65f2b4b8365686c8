#include "shell/webkitgtk/web_view.hpp"

#include <string>

#include "shell/packaged_origin.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"
#include "shell/webkitgtk/packaged_scheme.hpp"

namespace corvena::shell::webkitgtk {
namespace {

void add_document_start_script(WebKitUserContentManager* manager, std::string_view source) {
    WebKitUserScript* script =
        webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// A page's request for a new window (a script, a link with a new-window target) opens nothing
// and leaves the page as it is.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

// A packaged page loads only as the top-level document: the engine applies no framing headers to
// its custom schemes, so a framed one is refused here, when its response arrives.
bool refuse_framed_packaged_page(WebKitResponsePolicyDecision* decision) {
    const char* uri =
        webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(decision));
    return uri && !may_load_document(
                      uri, webkit_response_policy_decision_is_main_frame_main_resource(decision),
                      PACKAGED_ORIGIN);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (!refuse_framed_packaged_page(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Touchpad pinch gestures never reach the page's zoom.
gboolean on_event(GtkWidget*, GdkEvent* event, gpointer) {
    return gdk_event_get_event_type(event) == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, std::string_view bridge_script,
                               std::string_view initialization_script) {
    GObjectPtr<WebKitSettings> settings(WEBKIT_SETTINGS(g_object_new(
        WEBKIT_TYPE_SETTINGS, "enable-developer-extras", FALSE, "enable-javascript", TRUE,
        "media-playback-requires-user-gesture", FALSE, "enable-back-forward-navigation-gestures",
        FALSE, "zoom-text-only", FALSE, nullptr)));
    GObjectPtr<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    add_document_start_script(content.get(), bridge_script);
    add_document_start_script(content.get(), initialization_script);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                   //
                                              "web-context", context,                 //
                                              "settings", settings.get(),             //
                                              "user-content-manager", content.get(),  //
                                              "website-policies", policies.get(),     //
                                              nullptr));
    webkit_web_view_set_zoom_level(view, 1.0);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "event", G_CALLBACK(on_event), nullptr);
    // Files dropped on the window are not handed to pages.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    return view;
}

}  // namespace corvena::shell::webkitgtk
