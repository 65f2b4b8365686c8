/*
 * Keeps the boolean settings in one map under their property names, with the user agent beside it.
 * The getters and setters first pass enter() with their full method name, so after closing they
 * return its error before looking at the argument or changing a value. Setters store first and
 * then log what was stored.
 */
#include "settings.hpp"

namespace corvena::standin {

// Each name given to STANDIN_BOOL_SETTING needs an entry in this map, because get and put use the
// result of find without a test.
Settings::Settings(SessionPtr session, bool old_runtime)
    : session_(std::move(session)),
      old_runtime_(old_runtime),
      // The documented defaults.
      values_{{"IsScriptEnabled", true},
              {"IsWebMessageEnabled", true},
              {"AreDefaultScriptDialogsEnabled", true},
              {"IsStatusBarEnabled", true},
              {"AreDevToolsEnabled", true},
              {"AreDefaultContextMenusEnabled", true},
              {"AreHostObjectsAllowed", true},
              {"IsZoomControlEnabled", true},
              {"IsBuiltInErrorPageEnabled", true},
              {"AreBrowserAcceleratorKeysEnabled", true},
              {"IsPasswordAutosaveEnabled", false},
              {"IsGeneralAutofillEnabled", true},
              {"IsPinchZoomEnabled", true},
              {"IsSwipeNavigationEnabled", true}},
      user_agent_(
          L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
          L"Gecko) Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0") {}

HRESULT Settings::get(std::string_view name, BOOL* value) {
    // A named string, so that the pointer passed to enter() stays valid during the call.
    const std::string method = "get_" + std::string(name);
    if (const HRESULT hr = enter(*session_, method.c_str()); FAILED(hr)) return hr;
    if (!value) return E_POINTER;
    *value = values_.find(name)->second ? TRUE : FALSE;
    return S_OK;
}

HRESULT Settings::put(std::string_view name, BOOL value) {
    const std::string method = "put_" + std::string(name);
    if (const HRESULT hr = enter(*session_, method.c_str()); FAILED(hr)) return hr;
    // Any BOOL other than 0 is stored and logged as true, 2 as well as 1.
    values_.find(name)->second = value != FALSE;
    log({{"call", method}, {"value", value != FALSE}});
    return S_OK;
}

HRESULT Settings::get_UserAgent(LPWSTR* value) {
    if (const HRESULT hr = enter(*session_, "get_UserAgent"); FAILED(hr)) return hr;
    // copy_out does the null check and allocates the copy, which the caller frees.
    return copy_out(user_agent_, value);
}

HRESULT Settings::put_UserAgent(LPCWSTR value) {
    if (const HRESULT hr = enter(*session_, "put_UserAgent"); FAILED(hr)) return hr;
    // Null gives an empty user agent; it does not bring the default back.
    user_agent_ = value ? value : L"";
    log({{"call", "put_UserAgent"}, {"value", to_utf8(user_agent_)}});
    return S_OK;
}

// The class implements all six versions; refusing the later ones here is what makes it look like
// an old runtime to the app.
bool Settings::answers(REFIID iid) const {
    if (one_of(iid, {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                     &IID_ICoreWebView2Settings3})) {
        return true;
    }
    return !old_runtime_ && one_of(iid, {&IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5,
                                         &IID_ICoreWebView2Settings6});
}

}  // namespace corvena::standin
