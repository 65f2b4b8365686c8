/*
 * Implements the request and response objects that pass through a resource request, and turns a
 * response into JSON for the log. Each WebResourceResponse enters a registry of live instances
 * when constructed and leaves it when destroyed, so that describe_response can recognise a pointer
 * as one of these objects before it reads the raw headers. Status, reason and content go through
 * the interface's getters and so work for other implementations too.
 */
#include "web_resource.hpp"

#include <set>

namespace corvena::standin {
namespace {

std::set<const ICoreWebView2WebResourceResponse*>& responses() {
    // Allocated once and never freed, so the set is still there for responses released during
    // static destruction.
    static auto* all = new std::set<const ICoreWebView2WebResourceResponse*>;
    return *all;
}

std::string read_to_end(IStream* stream) {
    std::string content;
    char buffer[4096];
    for (;;) {
        ULONG read = 0;
        // A short read ends the loop: 5000 bytes arrive as 4096 and then 904, while exactly 4096
        // need a second read that returns 0. After a failure the bytes read so far are kept.
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(hr)) {
            log({{"event", "stream_error"}, {"hr", hr}});
            break;
        }
        content.append(buffer, read);
        if (read < sizeof buffer) break;
    }
    return content;
}

}  // namespace

HRESULT WebResourceRequest::get_Uri(LPWSTR* uri) {
    check_thread("get_Uri");
    return copy_out(uri_, uri);
}

HRESULT WebResourceRequest::get_Method(LPWSTR* method) {
    check_thread("get_Method");
    return copy_out(L"GET", method);
}

bool WebResourceRequest::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2WebResourceRequest});
}

WebResourceResponse::WebResourceResponse(IStream* content, int status, std::wstring reason,
                                         std::wstring headers)
    : content_(content), status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {
    responses().insert(this);
}

WebResourceResponse::~WebResourceResponse() {
    responses().erase(this);
}

const WebResourceResponse* WebResourceResponse::find(ICoreWebView2WebResourceResponse* response) {
    // The downcast is valid only for a registered pointer; until then the pointer is compared, not
    // dereferenced.
    return responses().contains(response) ? static_cast<const WebResourceResponse*>(response)
                                          : nullptr;
}

HRESULT WebResourceResponse::get_Content(IStream** content) {
    check_thread("get_Content");
    // The temporary ComPtr below takes a reference of its own and Detach hands it to the caller,
    // who must release it.
    if (!content) return E_POINTER;
    *content = ComPtr<IStream>(content_).Detach();
    return S_OK;
}

HRESULT WebResourceResponse::put_Content(IStream* content) {
    check_thread("put_Content");
    content_ = content;
    return S_OK;
}

HRESULT WebResourceResponse::get_StatusCode(int* status) {
    check_thread("get_StatusCode");
    if (!status) return E_POINTER;
    *status = status_;
    return S_OK;
}

HRESULT WebResourceResponse::put_StatusCode(int status) {
    check_thread("put_StatusCode");
    status_ = status;
    return S_OK;
}

HRESULT WebResourceResponse::get_ReasonPhrase(LPWSTR* reason) {
    check_thread("get_ReasonPhrase");
    return copy_out(reason_, reason);
}

HRESULT WebResourceResponse::put_ReasonPhrase(LPCWSTR reason) {
    check_thread("put_ReasonPhrase");
    reason_ = reason ? reason : L"";
    return S_OK;
}

bool WebResourceResponse::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2WebResourceResponse});
}

Json describe_response(ICoreWebView2WebResourceResponse* response) {
    int status = 0;
    response->get_StatusCode(&status);
    LPWSTR reason = nullptr;
    response->get_ReasonPhrase(&reason);
    ComPtr<IStream> content;
    response->get_Content(content.put());
    const WebResourceResponse* ours = WebResourceResponse::find(response);
    // Reading the body moves the position of the shared stream, so a second description would
    // start where this one stopped.
    return {{"status", status},
            {"reason", take_string(reason).value_or("")},
            {"headers", ours ? Json(to_utf8(ours->headers())) : Json(nullptr)},
            {"body_base64", content ? base64(read_to_end(content.Get())) : std::string()}};
}

}  // namespace corvena::standin
