#include "shell/webview2/web_view.hpp"

#include <shlwapi.h>

#include <iostream>
#include <utility>

#include "os/error_text.hpp"
#include "os/win32/wide_text.hpp"
#include "shell/webview2/environment_options.hpp"
#include "shell/webview2/loader.hpp"
#include "shell/window_host.hpp"

namespace corvena::shell::webview2 {
namespace {

WebViewFailure failure(HRESULT code, std::string_view what) {
    return {code, std::string(what) + ": " + os::error_text(static_cast<int>(code))};
}

// What a failed top-level navigation's status means for the page; none for a navigation that
// did not fail (stopped, replaced, an HTTP error page, a sign-in prompt).
std::optional<LoadFailure> load_failure(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return LoadFailure::untrusted_certificate;
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
            return LoadFailure::unreachable;
        default:
            return std::nullopt;
    }
}

void report_old_runtime(std::string_view setting, std::string_view interface_name) {
    std::cerr << "The WebView2 Runtime is too old to set " << setting << " (no " << interface_name
              << ")\n";
}

}  // namespace

WebView::WebView(HWND parent, WebViewSetup setup, Ready ready)
    : parent_(parent), setup_(std::move(setup)), ready_(std::move(ready)) {}

WebView::~WebView() {
    bridge_.reset();
    packaged_.reset();
    registrations_.clear();
    if (controller_) controller_->Close();
    core_.reset();
    controller_.reset();
    environment_.reset();
}

std::expected<std::unique_ptr<WebView>, WebViewFailure> WebView::create(HWND parent,
                                                                        WebViewSetup setup,
                                                                        Ready ready) {
    const auto create_environment = load_loader();
    if (!create_environment) {
        return std::unexpected(
            WebViewFailure{create_environment.error().code, create_environment.error().text});
    }
    std::unique_ptr<WebView> view(new WebView(parent, std::move(setup), std::move(ready)));
    auto options = make_environment_options({
        .additional_browser_arguments = view->setup_.browser_arguments,
        .language = L"",
        .target_compatible_browser_version = L"" CORVENA_WEBVIEW2_TARGET_VERSION,
        .allow_single_sign_on_using_os_primary_account = false,
    });
    std::weak_ptr<WebView*> self = view->self_;
    auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [self](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (const auto alive = self.lock()) {
                (*alive)->created_environment(result, environment);
            }
            return S_OK;
        });
    const HRESULT started = (*create_environment)(nullptr, view->setup_.data_folder.c_str(),
                                                  options.get(), on_environment.get());
    if (FAILED(started)) {
        return std::unexpected(failure(started, "cannot create the WebView2 environment"));
    }
    return view;
}

void WebView::created_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
        finish(std::unexpected(failure(FAILED(result) ? result : E_POINTER,
                                       "cannot create the WebView2 environment")));
        return;
    }
    environment_ = ComPtr<ICoreWebView2Environment>(environment);
    std::weak_ptr<WebView*> self = self_;
    auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [self](HRESULT created, ICoreWebView2Controller* controller) -> HRESULT {
            if (const auto alive = self.lock()) (*alive)->created_controller(created, controller);
            return S_OK;
        });
    if (const HRESULT started =
            environment_->CreateCoreWebView2Controller(parent_, on_controller.get());
        FAILED(started)) {
        finish(std::unexpected(failure(started, "cannot create the web view")));
    }
}

void WebView::created_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
        finish(std::unexpected(
            failure(FAILED(result) ? result : E_POINTER, "cannot create the web view")));
        return;
    }
    controller_ = ComPtr<ICoreWebView2Controller>(controller);
    if (const HRESULT got = controller_->get_CoreWebView2(core_.put()); FAILED(got) || !core_) {
        finish(
            std::unexpected(failure(FAILED(got) ? got : E_POINTER, "cannot create the web view")));
        return;
    }
    configure();
}

void WebView::configure() {
    ComPtr<ICoreWebView2Settings> settings;
    if (const HRESULT got = core_->get_Settings(settings.put()); FAILED(got) || !settings) {
        finish(std::unexpected(
            failure(FAILED(got) ? got : E_POINTER, "cannot read the web view's settings")));
        return;
    }
    // Every setting that the window depends on is set, defaults included.
    settings->put_IsScriptEnabled(TRUE);
    settings->put_IsWebMessageEnabled(TRUE);            // the bridge
    settings->put_IsStatusBarEnabled(FALSE);            // no browser chrome
    settings->put_AreDefaultContextMenusEnabled(TRUE);  // copy, paste, spelling
    settings->put_IsZoomControlEnabled(FALSE);          // no Ctrl+wheel or Ctrl+plus/minus zoom
    settings->put_AreDevToolsEnabled(FALSE);            // no inspector for school pages
    if (auto autofill = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
        autofill->put_IsGeneralAutofillEnabled(TRUE);  // forms remember what staff typed
    } else {
        report_old_runtime("IsGeneralAutofillEnabled", "ICoreWebView2Settings4");
    }
    if (auto pinch = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
        pinch->put_IsPinchZoomEnabled(FALSE);  // no pinch zoom either
    } else {
        report_old_runtime("IsPinchZoomEnabled", "ICoreWebView2Settings5");
    }
    if (auto swipe = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
        swipe->put_IsSwipeNavigationEnabled(FALSE);  // no history by a stray swipe
    } else {
        report_old_runtime("IsSwipeNavigationEnabled", "ICoreWebView2Settings6");
    }
    // Pages receive no dropped files.
    if (auto drops = controller_.query<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) {
        drops->put_AllowExternalDrop(FALSE);
    } else {
        report_old_runtime("AllowExternalDrop", "ICoreWebView2Controller4");
    }

    ComPtr<ICoreWebView2> view = core_;
    EventRegistrationToken token{};
    // A page's request for a new window is taken as handled: nothing opens.
    auto on_new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            return args->put_Handled(TRUE);
        });
    if (SUCCEEDED(core_->add_NewWindowRequested(on_new_window.get(), &token))) {
        registrations_.emplace_back(
            token, [view](EventRegistrationToken t) { view->remove_NewWindowRequested(t); });
    } else {
        finish(std::unexpected(failure(E_FAIL, "cannot refuse new windows")));
        return;
    }
    // The top-level document's address counts from the moment a navigation starts.
    std::weak_ptr<WebView*> self = self_;
    auto on_starting = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            const auto alive = self.lock();
            CoTaskMemString uri;
            UINT64 id = 0;
            if (alive && SUCCEEDED(args->get_Uri(uri.put())) &&
                SUCCEEDED(args->get_NavigationId(&id))) {
                (*alive)->navigating_to_ = Navigation{id, uri.utf8()};
            }
            return S_OK;
        });
    if (SUCCEEDED(core_->add_NavigationStarting(on_starting.get(), &token))) {
        registrations_.emplace_back(
            token, [view](EventRegistrationToken t) { view->remove_NavigationStarting(t); });
    }
    auto on_completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
        IID_ICoreWebView2NavigationCompletedEventHandler,
        [self](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
            if (const auto alive = self.lock()) (*alive)->navigation_completed(args);
            return S_OK;
        });
    if (SUCCEEDED(core_->add_NavigationCompleted(on_completed.get(), &token))) {
        registrations_.emplace_back(
            token, [view](EventRegistrationToken t) { view->remove_NavigationCompleted(t); });
    }
    // Documents of ours shown at a school page's address.
    auto on_document = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            const auto alive = self.lock();
            if (alive) (*alive)->answer_document_request(args);
            return S_OK;
        });
    if (SUCCEEDED(core_->add_WebResourceRequested(on_document.get(), &token))) {
        registrations_.emplace_back(
            token, [view](EventRegistrationToken t) { view->remove_WebResourceRequested(t); });
    }

    if (const HRESULT served = PackagedRequests::install(core_.get(), environment_.get(),
                                                         setup_.pages, setup_.packaged, packaged_);
        FAILED(served)) {
        finish(std::unexpected(failure(served, "cannot serve the packaged pages")));
        return;
    }
    auto bridge = BridgeMessages::install(core_.get(), *setup_.host, setup_.window_label);
    if (!bridge) {
        finish(std::unexpected(failure(bridge.error(), "cannot carry bridge calls")));
        return;
    }
    bridge_ = std::move(*bridge);

    RECT client{};
    ::GetClientRect(parent_, &client);
    controller_->put_Bounds(client);
    controller_->put_IsVisible(TRUE);
    add_scripts();
}

// The start page is asked for only when every script is ready to run in it.
void WebView::add_scripts() {
    scripts_left_ = setup_.scripts.size();
    std::weak_ptr<WebView*> self = self_;
    for (const auto& script : setup_.scripts) {
        auto on_added =
            make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                [self](HRESULT result, LPCWSTR) -> HRESULT {
                    const auto alive = self.lock();
                    if (!alive || !(*alive)->ready_) return S_OK;
                    WebView& view = **alive;
                    if (FAILED(result)) {
                        view.finish(std::unexpected(
                            failure(result, "cannot add the initialization script")));
                    } else if (--view.scripts_left_ == 0) {
                        const std::wstring start = os::to_wide(view.setup_.start_address);
                        const HRESULT navigated = view.core_->Navigate(start.c_str());
                        view.finish(FAILED(navigated)
                                        ? std::expected<void, WebViewFailure>(std::unexpected(
                                              failure(navigated, "cannot open the start page")))
                                        : std::expected<void, WebViewFailure>());
                    }
                    return S_OK;
                });
        const std::wstring text = os::to_wide(script);
        if (const HRESULT added =
                core_->AddScriptToExecuteOnDocumentCreated(text.c_str(), on_added.get());
            FAILED(added)) {
            finish(std::unexpected(failure(added, "cannot add the initialization script")));
            return;
        }
    }
}

void WebView::finish(std::expected<void, WebViewFailure> result) {
    if (auto ready = std::exchange(ready_, nullptr)) ready(std::move(result));
}

void WebView::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    BOOL success = TRUE;
    if (FAILED(args->get_NavigationId(&id)) || FAILED(args->get_IsSuccess(&success))) return;
    std::optional<std::string> address;
    if (navigating_to_ && navigating_to_->id == id) {
        address = navigating_to_->address;
        navigating_to_.reset();
    }
    // A document of ours is shown once; should its own navigation fail, the engine's page stays.
    const bool was_showing = shown_document_.has_value();
    drop_shown_document();
    if (success || was_showing || !setup_.host) return;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (FAILED(args->get_WebErrorStatus(&status))) return;
    const auto failure = load_failure(status);
    if (!failure) return;
    if (!address) {
        CoTaskMemString source;
        if (FAILED(core_->get_Source(source.put()))) return;
        address = source.utf8();
    }
    setup_.host->load_failed(setup_.window_label, *address, *failure);
}

void WebView::show_document(const std::string& html, const std::string& address) {
    if (!core_) return;
    drop_shown_document();
    const std::wstring uri = os::to_wide(address);
    // The address itself is the filter: its "*" and "?" match themselves too.
    if (FAILED(core_->AddWebResourceRequestedFilter(uri.c_str(),
                                                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT))) {
        return;
    }
    shown_document_ = ShownDocument{address, html};
    if (FAILED(core_->Navigate(uri.c_str()))) drop_shown_document();
}

void WebView::drop_shown_document() {
    if (!shown_document_) return;
    const std::wstring uri = os::to_wide(shown_document_->address);
    shown_document_.reset();
    if (core_) {
        core_->RemoveWebResourceRequestedFilter(uri.c_str(),
                                                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    }
}

void WebView::answer_document_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (!shown_document_ || !environment_) return;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context{};
    ComPtr<ICoreWebView2WebResourceRequest> request;
    CoTaskMemString uri;
    if (FAILED(args->get_ResourceContext(&context)) ||
        context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT ||
        FAILED(args->get_Request(request.put())) || !request ||
        FAILED(request->get_Uri(uri.put())) || uri.utf8() != shown_document_->address) {
        return;
    }
    const std::string html = std::move(shown_document_->html);
    // Served once: reloading asks the server again.
    drop_shown_document();
    ComPtr<IStream> stream;
    *stream.put() = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(html.data()),
                                        static_cast<UINT>(html.size()));
    if (!stream) return;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(environment_->CreateWebResourceResponse(
            stream.get(), 200, L"OK",
            L"Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store",
            response.put()))) {
        args->put_Response(response.get());
    }
}

std::optional<std::string> WebView::top_address() const {
    if (navigating_to_) return navigating_to_->address;
    CoTaskMemString source;
    if (!core_ || FAILED(core_->get_Source(source.put()))) return std::nullopt;
    return source.utf8();
}

void WebView::resize(const RECT& client) {
    if (controller_) controller_->put_Bounds(client);
}

void WebView::parent_moved() {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::focus() {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

}  // namespace corvena::shell::webview2
