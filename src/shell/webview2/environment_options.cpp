/*
 * Wraps an EnvironmentSettings value in a COM object, so that the WebView2 environment can read
 * its creation options through ICoreWebView2EnvironmentOptions. The settings are moved in once and
 * then live in the object. Text leaves as a fresh copy made by co_task_mem_copy, the flag as a
 * BOOL, and the setters write back into the same stored settings.
 */
#include "shell/webview2/environment_options.hpp"

#include <utility>

namespace corvena::shell::webview2 {
namespace {

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
  public:
    explicit EnvironmentOptions(EnvironmentSettings settings)
        : ComObject(IID_ICoreWebView2EnvironmentOptions), settings_(std::move(settings)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return co_task_mem_copy(settings_.additional_browser_arguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // Null is stored as empty text, since a std::wstring cannot be assigned from a null
        // pointer.
        settings_.additional_browser_arguments = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return co_task_mem_copy(settings_.language, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        settings_.language = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return co_task_mem_copy(settings_.target_compatible_browser_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        settings_.target_compatible_browser_version = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (!value) return E_POINTER;
        *value = settings_.allow_single_sign_on_using_os_primary_account ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
        // Any nonzero BOOL counts as true: 2 is stored as true and read back as TRUE, which is 1.
        settings_.allow_single_sign_on_using_os_primary_account = value != FALSE;
        return S_OK;
    }

  private:
    EnvironmentSettings settings_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentSettings settings) {
    auto* options = new EnvironmentOptions(std::move(settings));
    ComPtr<ICoreWebView2EnvironmentOptions> owned(options);
    // The ComPtr has taken a reference of its own, so the one from new is given back here;
    // otherwise the object would never be freed.
    options->Release();
    return owned;
}

}  // namespace corvena::shell::webview2
