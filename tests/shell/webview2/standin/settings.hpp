/*
 * Declares a settings object whose boolean properties are written by a macro, each passing its own
 * name as text to a shared get or put. One spelling therefore serves as the method name, the key
 * in the map and the name in the log. The user agent, a string, has methods of its own. The values
 * belong to this object, while the closed state is shared through the session.
 */
#pragma once

#include "com_object.hpp"
#include "session.hpp"

#include <WebView2.h>

#include <map>
#include <string>
#include <string_view>

namespace corvena::standin {

// The web view's settings with the engine's defaults. Every put_ is logged as
// {"call":"put_<Name>","value":<bool or string>}. An old runtime answers QueryInterface only up
// to ICoreWebView2Settings3.
class Settings final : public ComObject<ICoreWebView2Settings6, Kind::Settings> {
  public:
    Settings(SessionPtr session, bool old_runtime);

// `#name` makes the text and `##` the method name: IsScriptEnabled gives get_IsScriptEnabled,
// which calls get("IsScriptEnabled", value).
#define STANDIN_BOOL_SETTING(name)                               \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { \
        return get(#name, value);                                \
    }                                                            \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {  \
        return put(#name, value);                                \
    }

    // This first group is from the base interface, ICoreWebView2Settings.
    STANDIN_BOOL_SETTING(IsScriptEnabled)
    STANDIN_BOOL_SETTING(IsWebMessageEnabled)
    STANDIN_BOOL_SETTING(AreDefaultScriptDialogsEnabled)
    STANDIN_BOOL_SETTING(IsStatusBarEnabled)
    STANDIN_BOOL_SETTING(AreDevToolsEnabled)
    STANDIN_BOOL_SETTING(AreDefaultContextMenusEnabled)
    STANDIN_BOOL_SETTING(AreHostObjectsAllowed)
    STANDIN_BOOL_SETTING(IsZoomControlEnabled)
    STANDIN_BOOL_SETTING(IsBuiltInErrorPageEnabled)
    // ICoreWebView2Settings2
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
    // ICoreWebView2Settings3
    STANDIN_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled)
    // ICoreWebView2Settings4
    STANDIN_BOOL_SETTING(IsPasswordAutosaveEnabled)
    STANDIN_BOOL_SETTING(IsGeneralAutofillEnabled)
    // ICoreWebView2Settings5
    STANDIN_BOOL_SETTING(IsPinchZoomEnabled)
    // ICoreWebView2Settings6
    STANDIN_BOOL_SETTING(IsSwipeNavigationEnabled)

#undef STANDIN_BOOL_SETTING

  private:
    // Tells whether an interface id is supported, depending on old_runtime_.
    bool answers(REFIID iid) const override;
    // `name` is the property name without its prefix and must be a key of values_.
    HRESULT get(std::string_view name, BOOL* value);
    HRESULT put(std::string_view name, BOOL value);

    // Shared and not copied, so closing the controller is seen by the next call here.
    SessionPtr session_;
    bool old_runtime_;
    // The keys are fixed by the constructor; put only changes values. std::less<> lets find take a
    // string_view without building a string.
    std::map<std::string, bool, std::less<>> values_;
    std::wstring user_agent_;
};

}  // namespace corvena::standin
