#pragma once

#include "com_object.hpp"

#include <WebView2.h>

#include <optional>
#include <string>

namespace corvena::standin {

// A GET request of the top document.
class WebResourceRequest final
    : public ComObject<ICoreWebView2WebResourceRequest, Kind::WebResourceRequest> {
  public:
    explicit WebResourceRequest(std::wstring uri) : uri_(std::move(uri)) {}

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    STANDIN_UNEXPECTED(put_Uri, LPCWSTR)
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
    STANDIN_UNEXPECTED(put_Method, LPCWSTR)
    STANDIN_UNEXPECTED(get_Content, IStream**)
    STANDIN_UNEXPECTED(put_Content, IStream*)
    STANDIN_UNEXPECTED(get_Headers, ICoreWebView2HttpRequestHeaders**)

  private:
    bool answers(REFIID iid) const override;

    std::wstring uri_;
};

// A response made by the environment's CreateWebResourceResponse. The headers stay the raw text
// the app gave.
class WebResourceResponse final
    : public ComObject<ICoreWebView2WebResourceResponse, Kind::WebResourceResponse> {
  public:
    WebResourceResponse(IStream* content, int status, std::wstring reason, std::wstring headers);
    ~WebResourceResponse() override;

    // The response object behind an interface pointer, if it is one of ours.
    [[nodiscard]] static const WebResourceResponse* find(
        ICoreWebView2WebResourceResponse* response);
    [[nodiscard]] const std::wstring& headers() const { return headers_; }

    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
    STANDIN_UNEXPECTED(get_Headers, ICoreWebView2HttpResponseHeaders**)
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

  private:
    bool answers(REFIID iid) const override;

    ComPtr<IStream> content_;
    int status_;
    std::wstring reason_;
    std::wstring headers_;
};

// What the engine would send for a response: its status, reason, headers (null when the app
// made the response itself) and the content stream read from its current position to the end.
[[nodiscard]] Json describe_response(ICoreWebView2WebResourceResponse* response);

}  // namespace corvena::standin
