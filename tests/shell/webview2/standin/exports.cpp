// The loader's functions that the app calls.

#include "config.hpp"
#include "dispatcher.hpp"
#include "environment.hpp"
#include "log.hpp"
#include "module.hpp"
#include "text.hpp"
#include "thread_check.hpp"

#include <WebView2.h>

#include <optional>
#include <string>

namespace corvena::standin {
namespace {

// Keeps a null argument apart from an empty one in the log: null becomes JSON null, L"" becomes
// "".
Json optional_text(PCWSTR text) {
    return text ? Json(to_utf8(text)) : Json(nullptr);
}

// The getter is passed as a member pointer, so one function serves all the string options. Missing
// options, a failing getter and a getter without a string all come out as JSON null; the "options"
// field of the log line tells the first case from the others.
Json option_string(ICoreWebView2EnvironmentOptions* options,
                   HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
    // Starts as null so that a getter which reports success without writing leaves no stray
    // pointer for take_string.
    LPWSTR value = nullptr;
    if (!options || FAILED((options->*getter)(&value))) return nullptr;
    const auto text = take_string(value);
    return text ? Json(*text) : Json(nullptr);
}

// The environment variables with which the runtime's own settings override the app's.
Json webview2_variables() {
    Json variables = Json::object();
    for (const wchar_t* name :
         {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
          L"WEBVIEW2_USER_DATA_FOLDER", L"WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER"}) {
        // Asked with no buffer, the function returns the size including the terminating null, or 0
        // for a variable that is not set. For the value abc it gives 4; the second call then
        // returns 3, and the resize drops the terminator. A variable that is set but empty gives
        // 1, so it is logged as "" and not as null.
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        Json value = nullptr;
        if (size > 0) {
            std::wstring text(size, L'\0');
            text.resize(GetEnvironmentVariableW(name, text.data(), size));
            value = to_utf8(text);
        }
        variables[to_utf8(name)] = value;
    }
    return variables;
}

// As the loader does: asks the options for their later versions (the app must refuse those it
// does not implement).
Json query_later_options(ICoreWebView2EnvironmentOptions* options) {
    Json queried = Json::array();
    if (!options) return queried;
    for (const IID* iid :
         {&IID_ICoreWebView2EnvironmentOptions2, &IID_ICoreWebView2EnvironmentOptions3}) {
        IUnknown* later = nullptr;
        const HRESULT hr = options->QueryInterface(*iid, reinterpret_cast<void**>(&later));
        // A successful QueryInterface hands over a reference. It is given back at once, since only
        // the result is of interest and a kept reference would leak the options object.
        if (SUCCEEDED(hr) && later) later->Release();
        queried.push_back({{"iid", guid_text(*iid)}, {"hr", hr}});
    }
    return queried;
}

// The error the call gives at once, if any.
HRESULT creation_error(bool owner) {
    // The order decides which error wins: the apartment first, then the thread, then the
    // configured mode. Mode fail_create_async is not tested here, because its error is delivered
    // through the handler after the call itself has succeeded.
    if (const HRESULT apartment = apartment_state(); FAILED(apartment)) return apartment;
    if (!owner) return RPC_E_WRONG_THREAD;
    if (config().mode == Mode::fail_create || config().mode == Mode::no_runtime) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return S_OK;
}

}  // namespace
}  // namespace corvena::standin

using namespace corvena::standin;

// Logs the call with the options as read through their getters, the runtime's override
// variables and the result. The environment (or in mode fail-create-async the error) reaches
// the handler from a task on this thread.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    config();
    // Must precede the comparison below, which needs an owner thread to compare with.
    claim_owner_thread();
    // A call from another thread is not turned away here. It skips the dispatcher, is still logged
    // in full, and then fails with RPC_E_WRONG_THREAD from creation_error.
    const bool owner = GetCurrentThreadId() == owner_thread();
    check_thread("CreateCoreWebView2EnvironmentWithOptions");
    // The tasks run from a window of the owner thread.
    if (owner) start_dispatcher(this_dll());

    using Options = ICoreWebView2EnvironmentOptions;
    // Stays FALSE when there are no options or the getter fails without writing.
    BOOL single_sign_on = FALSE;
    if (environmentOptions) {
        environmentOptions->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on);
    }
    HRESULT result = creation_error(owner);
    // A missing handler is reported last: in mode no_runtime a call without one still gets the
    // file-not-found error.
    if (SUCCEEDED(result) && !environmentCreatedHandler) result = E_POINTER;
    // Logged ahead of the return for errors, so refused calls leave the same fields as accepted
    // ones.
    log({{"call", "CreateCoreWebView2EnvironmentWithOptions"},
         {"browserExecutableFolder", optional_text(browserExecutableFolder)},
         {"userDataFolder", optional_text(userDataFolder)},
         {"options", environmentOptions != nullptr},
         {"additionalBrowserArguments",
          option_string(environmentOptions, &Options::get_AdditionalBrowserArguments)},
         {"language", option_string(environmentOptions, &Options::get_Language)},
         {"targetCompatibleBrowserVersion",
          option_string(environmentOptions, &Options::get_TargetCompatibleBrowserVersion)},
         {"allowSingleSignOnUsingOSPrimaryAccount", single_sign_on != FALSE},
         {"optionsQueried", query_later_options(environmentOptions)},
         {"webview2Variables", webview2_variables()},
         {"hr", result}});
    // From here on the error is the whole answer: no task is posted and the handler is not
    // invoked.
    if (FAILED(result)) return result;

    const HRESULT outcome =
        config().mode == Mode::fail_create_async ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : S_OK;
    // The lambda owns a reference to the handler, so the caller may release its own as soon as
    // this function returns. The outcome is copied in as well and does not depend on the mode at
    // the time the task runs.
    post(nullptr,
         [outcome, completed = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                       environmentCreatedHandler)] {
             // Created inside the task, and null when the outcome is an error. This ComPtr lets go
             // of its reference when the task ends, so the app's handler must add its own to keep
             // the environment.
             const auto environment = SUCCEEDED(outcome) ? make<Environment>() : nullptr;
             log({{"event", "environment_ready"}, {"hr", outcome}});
             completed->Invoke(outcome, environment.Get());
         });
    return S_OK;
}

// Logs {"call":"GetAvailableCoreWebView2BrowserVersionString","browserExecutableFolder":..,
// "hr":..}; any thread may ask.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
                                                 LPWSTR* versionInfo) {
    config();
    HRESULT result = S_OK;
    if (!versionInfo) {
        result = E_POINTER;
    } else if (config().mode == Mode::no_runtime) {
        *versionInfo = nullptr;
        // The out pointer was cleared first, so a caller that frees it regardless of the result
        // does not free garbage.
        result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    } else {
        // A failure of the copy becomes the result, and is logged like the others.
        result = copy_out(browser_version, versionInfo);
    }
    log({{"call", "GetAvailableCoreWebView2BrowserVersionString"},
         {"browserExecutableFolder", optional_text(browserExecutableFolder)},
         {"hr", result}});
    return result;
}
