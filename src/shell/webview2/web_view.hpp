#pragma once
// A web view as the shell's windows carry it: the environment (engine arguments, data folder), the
// controller in its parent window, the settings, the document-start scripts, the packaged origin,
// the bridge and the refusal of new windows; then the start page.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/packaged_files.hpp"
#include "shell/packaged_origin.hpp"
#include "shell/webview2/bridge_messages.hpp"
#include "shell/webview2/com.hpp"
#include "shell/webview2/packaged_requests.hpp"

namespace corvena::shell {
class WindowHost;
}

namespace corvena::shell::webview2 {

struct WebViewFailure {
    HRESULT code = E_FAIL;
    std::string text;
};

struct WebViewSetup {
    std::filesystem::path data_folder;
    std::wstring browser_arguments;
    std::vector<std::string> scripts;  // run at every document's creation, in this order
    std::string start_address;
    std::span<const PackagedFile> pages;
    PackagedOrigin packaged;
    WindowHost* host = nullptr;  // receives the view's bridge calls and failed loads
    std::string window_label;
};

class WebView {
  public:
    using Ready = std::function<void(std::expected<void, WebViewFailure>)>;

    // Starts creating the web view in `parent`. A failure found at once is returned; otherwise
    // `ready` runs once, from the message loop, when the start page has been asked for or
    // creation has failed.
    [[nodiscard]] static std::expected<std::unique_ptr<WebView>, WebViewFailure> create(
        HWND parent, WebViewSetup setup, Ready ready);

    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    // Removes every event handler, closes the controller and releases the engine's objects.
    ~WebView();

    void resize(const RECT& client);
    void parent_moved();
    void focus();

    // The address of the top-level document: the one being navigated to from the moment the
    // navigation starts, else the one shown.
    std::optional<std::string> top_address() const;
    // Navigates to `address` and answers that navigation's document request with `html`; later
    // loads of `address` go to its server.
    void show_document(const std::string& html, const std::string& address);
    ICoreWebView2* core() const { return core_.get(); }

  private:
    WebView(HWND parent, WebViewSetup setup, Ready ready);
    void created_environment(HRESULT result, ICoreWebView2Environment* environment);
    void created_controller(HRESULT result, ICoreWebView2Controller* controller);
    void configure();
    void add_scripts();
    void finish(std::expected<void, WebViewFailure> result);
    void navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    void drop_shown_document();
    void answer_document_request(ICoreWebView2WebResourceRequestedEventArgs* args);

    HWND parent_;
    WebViewSetup setup_;
    Ready ready_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> core_;
    std::vector<EventRegistration> registrations_;
    std::optional<PackagedRequests> packaged_;
    std::unique_ptr<BridgeMessages> bridge_;
    struct Navigation {
        UINT64 id;
        std::string address;
    };
    std::optional<Navigation> navigating_to_;  // the top-level navigation under way
    struct ShownDocument {
        std::string address;
        std::string html;
    };
    // A document of ours waiting for its navigation's request, until that navigation ends.
    std::optional<ShownDocument> shown_document_;
    std::size_t scripts_left_ = 0;
    // Handlers that the engine calls after this object has gone find it empty.
    std::shared_ptr<WebView*> self_ = std::make_shared<WebView*>(this);
};

}  // namespace corvena::shell::webview2
