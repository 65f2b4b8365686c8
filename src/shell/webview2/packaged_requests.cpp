/*
 * Answers the web view's requests for the packaged origin out of memory. Installing adds a request
 * handler and then a filter that limits the event to that origin. For each request the handler
 * reads the address, asks packaged_response for status, headers and bytes, and sets them as the
 * engine's response. Where it returns S_OK without a response, the engine carries on with the
 * request as usual.
 */
#include "shell/webview2/packaged_requests.hpp"

#include <shlwapi.h>

#include <string>

#include "os/win32/wide_text.hpp"
#include "shell/packaged_response.hpp"

namespace corvena::shell::webview2 {
namespace {

// The engine takes the headers as one string, with CRLF between them and none after the last.
std::wstring header_text(const PackagedResponse& response) {
    std::string text;
    for (const auto& [name, value] : response.headers) {
        if (!text.empty()) text += "\r\n";
        text.append(name).append(": ").append(value);
    }
    return os::to_wide(text);
}

}  // namespace

HRESULT PackagedRequests::install(ICoreWebView2* core, ICoreWebView2Environment* environment,
                                  std::span<const PackagedFile> pages,
                                  const PackagedOrigin& packaged,
                                  std::optional<PackagedRequests>& installed) {
    // The handler keeps this reference, so the environment lasts as long as the handler that
    // builds responses with it.
    ComPtr<ICoreWebView2Environment> engine(environment);
    auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [engine, pages, packaged](ICoreWebView2*,
                                  ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            CoTaskMemString uri;
            if (FAILED(args->get_Request(request.put())) || !request ||
                FAILED(request->get_Uri(uri.put()))) {
                return S_OK;
            }
            const std::string address = uri.utf8();
            if (!packaged_path(address, packaged)) return S_OK;
            const auto answer = packaged_response(pages, address, packaged);
            ComPtr<IStream> stream;
            // The stream holds its own copy of the bytes and may be read on any thread.
            *stream.put() = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.bytes.data()),
                                                static_cast<UINT>(answer.bytes.size()));
            // SHCreateMemStream reports failure only by returning null, so an error code is chosen
            // here.
            if (!stream) return E_OUTOFMEMORY;
            ComPtr<ICoreWebView2WebResourceResponse> response;
            const HRESULT created = engine->CreateWebResourceResponse(
                stream.get(), answer.status, answer.status == 200 ? L"OK" : L"Not Found",
                header_text(answer).c_str(), response.put());
            if (FAILED(created)) return created;
            return args->put_Response(response.get());
        });
    EventRegistrationToken token{};
    if (const HRESULT added = core->add_WebResourceRequested(handler.get(), &token);
        FAILED(added)) {
        return added;
    }
    ComPtr<ICoreWebView2> view(core);
    // Made before the filter is added, so that the token and the call that removes the handler are
    // already held if the next step fails. The lambda's own reference keeps the view alive for
    // that call.
    EventRegistration registration(
        token, [view](EventRegistrationToken t) { view->remove_WebResourceRequested(t); });
    const std::wstring filter = os::to_wide(packaged.origin() + "/*");
    if (const HRESULT filtered = core->AddWebResourceRequestedFilter(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        FAILED(filtered)) {
        return filtered;
    }
    // Filled only once both steps have succeeded. The constructor is private and out of reach for
    // std::optional, so the object is built here and moved in.
    installed.emplace(PackagedRequests(std::move(registration)));
    return S_OK;
}

}  // namespace corvena::shell::webview2
