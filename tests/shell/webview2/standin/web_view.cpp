/*
 * Plays the browser side of one web view: calls from the app are logged and answered, while
 * navigations, messages, frames and requests are acted out by raising the app's handlers. A
 * navigation raises its start event and resolves its document in one task, then posts
 * complete_navigation as a second. Handlers run synchronously and may close the controller or drop
 * references, so a ComPtr to the view is held while events are raised, open() is passed to raise,
 * and the navigation steps check session_->closed before they go on.
 */
#include "web_view.hpp"

#include "config.hpp"
#include "dispatcher.hpp"
#include "event_args.hpp"
#include "glob.hpp"
#include "scenario_runner.hpp"
#include "web_resource.hpp"

#include <algorithm>

namespace corvena::standin {

WebView::WebView(SessionPtr session, ComPtr<ICoreWebView2Environment> environment)
    : session_(std::move(session)), environment_(std::move(environment)) {}

// Handlers can hold references to the app's objects, and through them to this view, so emptying
// the lists breaks such cycles. Frames are closed but stay in frames_, so frame() still finds
// them.
void WebView::close() {
    navigation_starting_.clear();
    navigation_completed_.clear();
    script_dialog_opening_.clear();
    permission_requested_.clear();
    process_failed_.clear();
    web_message_received_.clear();
    new_window_requested_.clear();
    document_title_changed_.clear();
    contains_full_screen_element_changed_.clear();
    web_resource_requested_.clear();
    window_close_requested_.clear();
    frame_created_.clear();
    for (const auto& frame : frames_) frame->close();
}

void WebView::navigate_from_page(const std::wstring& uri, NavigationEnd end,
                                 std::function<void()> then) {
    // A handler may release the app's last reference while this method is still running; this one
    // keeps the members used below valid until the end.
    const ComPtr<WebView> keep(this);
    const UINT64 id = ++last_navigation_;
    log({{"event", "navigation_starting"}, {"uri", to_utf8(uri)}, {"navigationId", id}});
    const auto args = make<NavigationStartingEventArgs>(uri, id);
    navigation_starting_.raise([&](auto* handler) { handler->Invoke(this, args.Get()); }, open());
    // A handler closed the controller: the navigation ends here without a further log line, a new
    // source or a call of then.
    if (session_->closed) return;
    if (args->cancelled()) {
        log({{"event", "navigation_cancelled"}, {"uri", to_utf8(uri)}, {"navigationId", id}});
    } else if (end.completes) {
        // The app is asked first, because its answer wins over everything else: it clears even an
        // error the caller passed in. Without an answer a passed error is kept as it is, and only
        // a navigation with no error yet is checked against the servers that are down.
        if (request_document(uri, id)) {
            end.error.reset();
        } else if (!end.error && std::any_of(servers_down_.begin(), servers_down_.end(),
                                             [&](const std::wstring& glob) {
                                                 return glob_matches(glob, without_fragment(uri));
                                             })) {
            end.error = COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
        }
        // The source changes before NavigationCompleted is raised, so a handler of that event
        // already reads the new address from get_Source, even when the navigation failed.
        source_ = uri;
        // Completion waits for a task of its own, so the current one finishes first. The lambda
        // owns copies of the address, the end and then, and its keep holds the view for as long as
        // the task exists.
        post(tasks(), [keep, uri, id, end, then = std::move(then)] {
            keep->complete_navigation(uri, id, end, then);
        });
        return;
    }
    // Reached after a cancellation and for a navigation that is to stay in flight; in both cases
    // source_ is unchanged and then runs at once.
    if (then) then();
}

void WebView::complete_navigation(const std::wstring& uri, UINT64 id, NavigationEnd end,
                                  const std::function<void()>& then) {
    Json line{{"event", "navigation_completed"},
              {"uri", to_utf8(uri)},
              {"navigationId", id},
              {"isSuccess", !end.error}};
    if (end.error) line["webErrorStatus"] = static_cast<int>(*end.error);
    log(line);
    const auto args = make<NavigationCompletedEventArgs>(id, end.error);
    navigation_completed_.raise([&](auto* handler) { handler->Invoke(this, args.Get()); }, open());
    // As in navigate_from_page, a close by a handler stops the chain: neither the scenario start
    // nor then follows. Otherwise both follow a failed navigation just as they follow a successful
    // one.
    if (session_->closed) return;
    start_scenario_once(ComPtr<WebView>(this));
    if (then) then();
}

void WebView::receive_message(const std::optional<std::wstring>& source, const std::wstring& json) {
    log({{"event", "web_message"},
         {"target", "top"},
         {"source", source ? Json(to_utf8(*source)) : Json(nullptr)},
         {"json", to_utf8(json)}});
    const ComPtr<WebView> keep(this);
    const auto args = make<WebMessageReceivedEventArgs>(source, json);
    web_message_received_.raise([&](auto* handler) { handler->Invoke(this, args.Get()); }, open());
}

void WebView::create_frame(const std::wstring& name) {
    const int number = static_cast<int>(frames_.size()) + 1;
    auto frame = make<Frame>(session_, number, name);
    // Stored before the event is raised, so frame(number) already finds it while the handlers run.
    frames_.push_back(frame);
    log({{"event", "frame_created"}, {"frame", number}, {"name", to_utf8(name)}});
    const ComPtr<WebView> keep(this);
    const auto args = make<FrameCreatedEventArgs>(frame);
    frame_created_.raise([&](auto* handler) { handler->Invoke(this, args.Get()); }, open());
}

Frame* WebView::frame(int number) const {
    if (number < 1 || number > static_cast<int>(frames_.size())) return nullptr;
    return frames_[static_cast<std::size_t>(number - 1)].Get();
}

bool WebView::intercepts(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
    const std::wstring_view filtered = without_fragment(uri);
    // One matching filter is enough, but both its parts must fit: the context must be equal or
    // ALL, and the glob must match. With no filters nothing is intercepted.
    return std::any_of(filters_.begin(), filters_.end(), [&](const Filter& filter) {
        return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
                filter.context == context) &&
               glob_matches(filter.uri, filtered);
    });
}

void WebView::request(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    const ComPtr<WebView> keep(this);
    const bool intercepted = intercepts(uri, context);
    Json response = nullptr;
    if (intercepted) {
        const auto args =
            make<WebResourceRequestedEventArgs>(make<WebResourceRequest>(uri), context);
        web_resource_requested_.raise([&](auto* handler) { handler->Invoke(this, args.Get()); },
                                      open());
        if (args->response()) response = describe_response(args->response());
    }
    log({{"event", "request"},
         {"uri", to_utf8(uri)},
         {"context", static_cast<int>(context)},
         {"intercepted", intercepted},
         {"response", response}});
}

// Takes no reference to the view but relies on the one navigate_from_page holds during the event.
// The navigation id in the log line ties the document to its start and completion.
bool WebView::request_document(const std::wstring& uri, UINT64 id) {
    const bool intercepted = intercepts(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    Json response = nullptr;
    if (intercepted) {
        const auto args = make<WebResourceRequestedEventArgs>(
            make<WebResourceRequest>(uri), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        web_resource_requested_.raise([&](auto* handler) { handler->Invoke(this, args.Get()); },
                                      open());
        if (args->response()) response = describe_response(args->response());
    }
    log({{"event", "document"},
         {"uri", to_utf8(uri)},
         {"navigationId", id},
         {"intercepted", intercepted},
         {"response", response}});
    // A described response is a JSON object, so null means that no filter matched or no handler
    // answered.
    return !response.is_null();
}

void WebView::set_server(const std::wstring& glob, bool up) {
    // Erasing first keeps a glob from being listed twice. The text is compared exactly: bringing
    // one glob up does not lift another that covers the same servers.
    std::erase(servers_down_, glob);
    if (!up) servers_down_.push_back(glob);
}

void WebView::request_new_window(const std::wstring& uri) {
    const ComPtr<WebView> keep(this);
    const auto args = make<NewWindowRequestedEventArgs>(uri);
    new_window_requested_.raise([&](auto* handler) { handler->Invoke(this, args.Get()); }, open());
    // Logged after the handlers have run, since they decide handled and the new window.
    log({{"event", "new_window"},
         {"uri", to_utf8(uri)},
         {"handled", args->handled()},
         {"newWindowSet", args->new_window_set()}});
}

void WebView::change_title(const std::wstring& title) {
    const ComPtr<WebView> keep(this);
    // Set before the event: the handlers get null arguments, so they have to ask get_DocumentTitle
    // for the new title.
    title_ = title;
    document_title_changed_.raise([&](auto* handler) { handler->Invoke(this, nullptr); }, open());
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    if (const HRESULT hr = enter("get_Settings"); FAILED(hr)) return hr;
    if (!settings) return E_POINTER;
    if (!settings_) settings_ = make<Settings>(session_, config().mode == Mode::old_runtime);
    *settings = ComPtr<ICoreWebView2Settings>(settings_).Detach();
    return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
    if (const HRESULT hr = enter("get_Source"); FAILED(hr)) return hr;
    return copy_out(source_, uri);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    if (const HRESULT hr = enter("Navigate"); FAILED(hr)) return hr;
    if (!uri) return E_INVALIDARG;
    log({{"call", "Navigate"}, {"uri", to_utf8(uri)}});
    // Only queued, so Navigate returns before NavigationStarting is raised. The address is copied
    // because the caller's buffer need not outlive this call; the empty braces mean a navigation
    // that completes without a preset error and has no follow-up.
    post(tasks(), [self = ComPtr<WebView>(this), target = std::wstring(uri)] {
        self->navigate_from_page(target, {}, {});
    });
    return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (const HRESULT hr = enter("AddScriptToExecuteOnDocumentCreated"); FAILED(hr)) return hr;
    if (!script) return E_INVALIDARG;
    log({{"call", "AddScriptToExecuteOnDocumentCreated"}, {"script", to_utf8(script)}});
    // Counts up from script-1. The script text itself is only logged, not kept.
    const std::string id = "script-" + std::to_string(++last_script_);
    post(tasks(),
         [id, completed = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                  handler)] {
             log({{"event", "script_ready"}, {"id", id}});
             if (completed) completed->Invoke(S_OK, to_wide(id).c_str());
         });
    return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
    if (const HRESULT hr = enter("PostWebMessageAsJson"); FAILED(hr)) return hr;
    if (!json) return E_INVALIDARG;
    log({{"call", "PostWebMessageAsJson"}, {"target", "top"}, {"json", to_utf8(json)}});
    return S_OK;
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title) {
    if (const HRESULT hr = enter("get_DocumentTitle"); FAILED(hr)) return hr;
    return copy_out(title_, title);
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (const HRESULT hr = enter("AddWebResourceRequestedFilter"); FAILED(hr)) return hr;
    if (!uri) return E_INVALIDARG;
    log({{"call", "AddWebResourceRequestedFilter"},
         {"uri", to_utf8(uri)},
         {"context", static_cast<int>(context)}});
    // Adding the same pair twice stores it twice, so it takes two removals to stop the
    // interception.
    filters_.push_back({uri, context});
    return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (const HRESULT hr = enter("RemoveWebResourceRequestedFilter"); FAILED(hr)) return hr;
    if (!uri) return E_INVALIDARG;
    const auto found = std::find_if(filters_.begin(), filters_.end(), [&](const Filter& filter) {
        return filter.uri == uri && filter.context == context;
    });
    log({{"call", "RemoveWebResourceRequestedFilter"},
         {"uri", to_utf8(uri)},
         {"context", static_cast<int>(context)},
         {"found", found != filters_.end()}});
    if (found == filters_.end()) return E_INVALIDARG;
    filters_.erase(found);
    return S_OK;
}

HRESULT WebView::get_Environment(ICoreWebView2Environment** environment) {
    if (const HRESULT hr = enter("get_Environment"); FAILED(hr)) return hr;
    if (!environment) return E_POINTER;
    *environment = ComPtr<ICoreWebView2Environment>(environment_).Detach();
    return S_OK;
}

bool WebView::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3,
                        &IID_ICoreWebView2_4});
}

// add_ and remove_ of the events the app may subscribe to.
#define STANDIN_EVENT(name, handlers, Handler)                                     \
    HRESULT WebView::add_##name(Handler* handler, EventRegistrationToken* token) { \
        if (const HRESULT hr = enter("add_" #name); FAILED(hr)) return hr;         \
        return handlers.add("add_" #name, handler, token);                         \
    }                                                                              \
    HRESULT WebView::remove_##name(EventRegistrationToken token) {                 \
        if (const HRESULT hr = enter("remove_" #name); FAILED(hr)) return hr;      \
        return handlers.remove("remove_" #name, token);                            \
    }

// Each use defines two functions and passes their own names, such as add_NavigationStarting, to
// enter and to the handler list. The class must declare both for every event listed here.
STANDIN_EVENT(NavigationStarting, navigation_starting_, ICoreWebView2NavigationStartingEventHandler)
STANDIN_EVENT(NavigationCompleted, navigation_completed_,
              ICoreWebView2NavigationCompletedEventHandler)
STANDIN_EVENT(ScriptDialogOpening, script_dialog_opening_,
              ICoreWebView2ScriptDialogOpeningEventHandler)
STANDIN_EVENT(PermissionRequested, permission_requested_,
              ICoreWebView2PermissionRequestedEventHandler)
STANDIN_EVENT(ProcessFailed, process_failed_, ICoreWebView2ProcessFailedEventHandler)
STANDIN_EVENT(WebMessageReceived, web_message_received_,
              ICoreWebView2WebMessageReceivedEventHandler)
STANDIN_EVENT(NewWindowRequested, new_window_requested_,
              ICoreWebView2NewWindowRequestedEventHandler)
STANDIN_EVENT(DocumentTitleChanged, document_title_changed_,
              ICoreWebView2DocumentTitleChangedEventHandler)
STANDIN_EVENT(ContainsFullScreenElementChanged, contains_full_screen_element_changed_,
              ICoreWebView2ContainsFullScreenElementChangedEventHandler)
STANDIN_EVENT(WebResourceRequested, web_resource_requested_,
              ICoreWebView2WebResourceRequestedEventHandler)
STANDIN_EVENT(WindowCloseRequested, window_close_requested_,
              ICoreWebView2WindowCloseRequestedEventHandler)
STANDIN_EVENT(FrameCreated, frame_created_, ICoreWebView2FrameCreatedEventHandler)

#undef STANDIN_EVENT

}  // namespace corvena::standin
