// The Windows app on the stand-in engine: start-up, settings, scripts, the window and its end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app_run.hpp"
#include "product/app_identity.hpp"
#include "support/windows_test_support.hpp"

namespace corvena::testing {
namespace {

// One run serves all the checks. The log keeps calls and events in one sequence, so counts show
// what happened once and indexes show what came first.
TEST(WebView2Startup, CreatesTheEngineAsConfiguredAndOpensTheStartPageAfterItsScripts) {
    const AppRun run = run_app({
        .steps = {"window"},
        // Inherited override variables could open remote debugging: none reaches the engine.
        .environment = {{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--remote-debugging-port=9222"},
                        {L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\elsewhere"}},
    });
    EXPECT_EQ(run.exit_code, 0u) << run.errors;

    const auto created = run.calls("CreateCoreWebView2EnvironmentWithOptions");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["additionalBrowserArguments"],
              "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
              "--autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(path_from_utf8(created[0]["userDataFolder"].get<std::string>()),
              local_app_data() / APP_IDENTIFIER);
    EXPECT_TRUE(created[0]["browserExecutableFolder"].is_null());
    EXPECT_EQ(created[0]["allowSingleSignOnUsingOSPrimaryAccount"], false);
    for (const auto& [name, value] : created[0]["webview2Variables"].items()) {
        EXPECT_TRUE(value.is_null()) << name << " reached the engine: " << value;
    }
    // E_NOINTERFACE is 0x80004002, which as a signed 32-bit number is -2147467262; the log is
    // compared with that signed form.
    for (const auto& asked : created[0]["optionsQueried"]) {
        EXPECT_EQ(asked["hr"], static_cast<long>(E_NOINTERFACE)) << asked.dump();
    }

    // Every setting of the window, set explicitly.
    const std::pair<const char*, bool> settings[] = {
        {"put_IsStatusBarEnabled", false},       {"put_AreDefaultContextMenusEnabled", true},
        {"put_IsZoomControlEnabled", false},     {"put_IsPinchZoomEnabled", false},
        {"put_AreDevToolsEnabled", false},       {"put_IsScriptEnabled", true},
        {"put_IsSwipeNavigationEnabled", false}, {"put_IsGeneralAutofillEnabled", true},
        {"put_AllowExternalDrop", false},
    };
    // A setting left at the engine's default fails too: without a call the count is 0, not 1.
    for (const auto& [call, value] : settings) {
        const auto made = run.calls(call);
        ASSERT_EQ(made.size(), 1u) << call;
        EXPECT_EQ(made[0]["value"], value) << call;
    }
    EXPECT_TRUE(run.calls("put_AreBrowserAcceleratorKeysEnabled").empty());

    // The bridge, then the product marker with the companion; each once, both ready before the
    // start page is asked for.
    const auto scripts = run.calls("AddScriptToExecuteOnDocumentCreated");
    ASSERT_EQ(scripts.size(), 2u);
    const auto bridge = scripts[0]["script"].get<std::string>();
    EXPECT_NE(bridge.find("__DESK_BRIDGE"), std::string::npos);
    // The product record rides with the bridge, for the packaged top-level document alone.
    EXPECT_NE(bridge.find(R"(location.origin === "http://app.localhost" && window.top === window)"),
              std::string::npos);
    // The product record is JSON inside a string of the script, so its quotes carry backslashes
    // there; the raw literal matches them as they stand.
    EXPECT_NE(bridge.find(R"("product":"{\"key\":\"corvena\")"), std::string::npos);
    // The marker must be the first statement, so that it is set before the companion's code after
    // it runs.
    EXPECT_TRUE(
        scripts[1]["script"].get<std::string>().starts_with("window.__DESK_PRODUCT=\"corvena\";"));
    const auto navigations = run.calls("Navigate");
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0]["uri"], "http://app.localhost/");
    // Comparing positions alone would pass with no script_ready event at all, so they are counted
    // as well.
    int ready = 0;
    for (std::size_t i = 0; i < run.log.size(); ++i) {
        if (run.log[i].value("event", "") == "script_ready") {
            ++ready;
            EXPECT_LT(static_cast<int>(i), run.index_of("Navigate"));
        }
    }
    EXPECT_EQ(ready, 2);

    const auto filters = run.calls("AddWebResourceRequestedFilter");
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0]["uri"], "http://app.localhost/*");

    // The window: the product's title, the inner size at 96 DPI, no menu, shown, not maximised.
    const auto windows = run.events("window");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]["title"], "Corvena");
    EXPECT_EQ(windows[0]["dpi"], 96);
    // At 96 DPI one logical unit is one pixel, so the configured size can be compared as it is.
    EXPECT_EQ(windows[0]["client"], nlohmann::json::array({1280, 820}));
    EXPECT_EQ(windows[0]["menu"], false);
    EXPECT_EQ(windows[0]["visible"], true);
    EXPECT_EQ(windows[0]["zoomed"], false);
    const auto bounds = run.calls("put_Bounds");
    ASSERT_FALSE(bounds.empty());
    // Earlier bounds may differ while the window is being set up; the last ones have to fill the
    // whole client area.
    EXPECT_EQ(bounds.back()["rect"], nlohmann::json::array({0, 0, 1280, 820}));

    // Closed: everything released, every handler removed.
    ASSERT_EQ(run.calls("Close").size(), 1u);
    const auto unload = run.events("unload");
    ASSERT_EQ(unload.size(), 1u);
    EXPECT_EQ(unload[0]["live"], 0) << unload[0].dump();
    EXPECT_EQ(unload[0]["registeredHandlers"], 0) << unload[0].dump();
}

// The description comes last, so it shows the window after the page's title, the resize and the
// request for a new window.
TEST(WebView2Startup, KeepsItsTitleAndMinimumSizeAndOpensNoWindowForAPage) {
    const AppRun run = run_app({.steps = {
                                    "title A school page",
                                    "resize 100 100",
                                    "new-window https://school.test/report",
                                    "window",
                                }});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;
    const auto windows = run.events("window");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]["title"], "Corvena");
    // The 100 by 100 asked for is an outer size below the minimum; the inner size stops at 380 by
    // 560.
    EXPECT_EQ(windows[0]["client"], nlohmann::json::array({380, 560}));
    const auto new_windows = run.events("new_window");
    ASSERT_EQ(new_windows.size(), 1u);
    EXPECT_EQ(new_windows[0]["handled"], true);
    // Handled with no window supplied means the engine opens none of its own.
    EXPECT_EQ(new_windows[0]["newWindowSet"], false);
}

// Each missing setting costs a line on the error output, not the start: the exit code stays 0 and
// the start page is still asked for.
TEST(WebView2Startup, TellsOfARuntimeTooOldForASettingAndRunsOn) {
    const AppRun run = run_app({.mode = "old-runtime"});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;
    for (const char* setting :
         {"IsGeneralAutofillEnabled", "IsPinchZoomEnabled", "IsSwipeNavigationEnabled"}) {
        EXPECT_NE(run.errors.find(std::string("too old to set ") + setting), std::string::npos)
            << run.errors;
    }
    EXPECT_EQ(run.calls("Navigate").size(), 1u);
}

// The top-level window of the app's class that process `id` shows.
HWND app_window_of(DWORD id) {
    // Matched by class, so the title plays no part.
    return top_window_of(id, [](HWND window) {
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        return std::wstring_view(name) == L"CorvenaShellWindow";
    });
}

// The first app waits for the file that the callback writes last, so it is running throughout the
// second start, which runs to its end inside the callback.
TEST(WebView2Startup, ASecondStartBringsTheRunningWindowForwardAndEnds) {
    ScratchFolder scratch(L"second-start");
    const auto done = scratch.path() / "done";
    // Stays empty if the callback never finds the window, which the later assertion tells apart
    // from a second start that failed.
    std::optional<AppRun> second;
    bool restored = false;
    const AppRun first = run_app({
        .steps = {"wait-file " + path_utf8(done)},
        .while_running =
            [&](DWORD id) {
                HWND window = app_window_of(id);
                // Nothing has been started or changed yet, so trying again later is harmless.
                if (!window) return false;
                ::ShowWindow(window, SW_MINIMIZE);
                second = run_app({.keep_window_state = true});
                // The second process can end before the first has handled the request to restore,
                // so the state is polled.
                restored =
                    static_cast<bool>(eventually([&] { return ::IsIconic(window) == FALSE; }));
                // Written whether or not the window came back, or the first app would go on
                // waiting.
                write_file(done, "");
                return true;
            },
    });
    EXPECT_EQ(first.exit_code, 0u) << first.errors;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->exit_code, 0u) << second->errors;
    EXPECT_EQ(second->errors, "");
    // The second start made no engine of its own.
    EXPECT_TRUE(second->log.empty());
    EXPECT_TRUE(restored) << "the running window stayed minimised";
    EXPECT_EQ(first.calls("CreateCoreWebView2Controller").size(), 1u);
}

}  // namespace
}  // namespace corvena::testing
