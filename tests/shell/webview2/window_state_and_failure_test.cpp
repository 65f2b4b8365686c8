// The Windows app: its window state between runs, and its start-up without a usable engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_run.hpp"
#include "product/app_identity.hpp"
#include "support/windows_test_support.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

// The state file outlives a run, so each test removes it before and after itself; removing a file
// that does not exist is no error.
class WebView2WindowState : public ::testing::Test {
  protected:
    void SetUp() override { fs::remove(state_file_); }
    void TearDown() override { fs::remove(state_file_); }
    const fs::path state_file_ = window_state_file();
};

TEST_F(WebView2WindowState, RestoresSizePositionAndMaximisedAtTheNextStart) {
    // The 900 by 700 is an outer size, so the next run is compared with the inner size and frame
    // described here rather than with those numbers.
    const AppRun moved = run_app({.steps = {"move 130 90", "resize 900 700", "window"}});
    EXPECT_EQ(moved.exit_code, 0u) << moved.errors;
    ASSERT_TRUE(fs::exists(state_file_));
    const auto before = moved.events("window").at(0);

    // Described before it is maximised: the description checks what the last run left, and the
    // maximised state is for the run after.
    const AppRun again = run_app({.steps = {"window", "maximize"}, .keep_window_state = true});
    const auto after = again.events("window").at(0);
    EXPECT_EQ(after["client"], before["client"]);
    EXPECT_EQ(after["frame"], before["frame"]);
    EXPECT_EQ(after["zoomed"], false);

    const AppRun maximised = run_app({.steps = {"window"}, .keep_window_state = true});
    EXPECT_EQ(maximised.events("window").at(0)["zoomed"], true);
}

TEST_F(WebView2WindowState, SavesTheStateWhenTheSessionEnds) {
    const AppRun run = run_app({.steps = {"resize 900 700", "window", "end-session"}});
    EXPECT_EQ(run.exit_code, 0u) << run.errors;
    ASSERT_EQ(run.events("end_session").size(), 1u);
    EXPECT_EQ(run.events("end_session")[0]["agreed"], true);
    // What is saved is the inner size, smaller than the outer 900 by 700 by the frame and title
    // bar.
    const auto client = run.events("window").at(0)["client"];
    ASSERT_TRUE(fs::exists(state_file_));
    const auto saved = nlohmann::json::parse(read_file(state_file_));
    EXPECT_EQ(saved["main"]["width"], client[0]) << saved.dump();
    EXPECT_EQ(saved["main"]["height"], client[1]) << saved.dump();
}

TEST_F(WebView2WindowState, BringsAWindowSavedOffScreenBackOntoAMonitor) {
    fs::create_directories(state_file_.parent_path());
    write_file(state_file_,
               R"({"main":{"width":800,"height":600,"x":-30000,"y":-30000,"maximized":false,)"
               R"("visible":true,"decorated":true,"fullscreen":false}})");
    const AppRun run = run_app({.steps = {"window"}, .keep_window_state = true});
    const auto window = run.events("window").at(0);
    EXPECT_EQ(window["client"], nlohmann::json::array({800, 600}));
    const auto frame = window["frame"];
    // The exact place depends on the monitors, so only a lower bound is set: -30000 fails, a
    // border a few pixels past an edge at 0 passes.
    EXPECT_GE(frame[0].get<int>(), -100) << frame;
    EXPECT_GE(frame[1].get<int>(), -100) << frame;
}

// The texts of the task dialog titled "Error" of `process`, its OK button pressed once read.
struct DialogTexts {
    std::vector<std::string> texts;
    // Stays false when no dialog appears, which is what the controller test relies on.
    bool found = false;
};

BOOL CALLBACK collect_text(HWND child, LPARAM found) {
    wchar_t text[2048] = {};
    ::GetWindowTextW(child, text, 2048);
    if (*text) reinterpret_cast<DialogTexts*>(found)->texts.push_back(utf8(text));
    return TRUE;
}

// Reads the texts before it presses OK, as the dialog takes its children with it when it closes.
// The press is posted, so this does not wait for the dialog to handle it. False means not found
// yet, with nothing changed.
bool read_and_close_error_dialog(DWORD process, DialogTexts& dialog) {
    const HWND found = top_window_of(process, [](HWND window) {
        wchar_t title[64] = {};
        ::GetWindowTextW(window, title, 64);
        return std::wstring_view(title) == L"Error" && ::IsWindowVisible(window);
    });
    if (!found) return false;
    dialog.found = true;
    ::EnumChildWindows(found, collect_text, reinterpret_cast<LPARAM>(&dialog));
    ::PostMessageW(found, WM_COMMAND, IDOK, 0);
    return true;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    // The line break after each text keeps a search from matching across two of them.
    for (const auto& text : texts) all += text + "\n";
    return all;
}

TEST(WebView2MissingRuntime, ShowsTheDialogAndFailsAsASetupStep) {
    struct Case {
        const char* name;
        fs::path folder;
        const char* mode;
    };
    // Four ways to have no usable runtime, which must look alike to the user: the same dialog, the
    // same prefix on the error output, no navigation.
    const Case cases[] = {
        {"returned at once", standin_app_folder(), "fail-create"},
        {"through the completion handler", standin_app_folder(), "fail-create-async"},
        {"no loader beside the executable", no_loader_app_folder(), ""},
        {"the real loader, which finds no runtime", real_loader_app_folder(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh one for each case, or a dialog found earlier would count for a later one.
        DialogTexts dialog;
        const AppRun run = run_app({
            .folder = c.folder,
            .mode = c.mode,
            .while_running =
                [&dialog](DWORD process) { return read_and_close_error_dialog(process, dialog); },
        });
        EXPECT_NE(run.exit_code, 0u);
        EXPECT_TRUE(run.errors.starts_with("Failed to setup app: ")) << run.errors;
        // The first line break has to be the last character, so the output is exactly one line: in
        // "ab\n" it is at 2, and the size is 3.
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
        ASSERT_TRUE(dialog.found);
        const std::string texts = joined(dialog.texts);
        for (const char* expected :
             {"Could not find the WebView2 Runtime.",
              "Make sure it is installed or download it from",
              "https://developer.microsoft.com/microsoft-edge/webview2/",
              "You may have it installed on another user account, but it is not available for "
              "this one."}) {
            EXPECT_NE(texts.find(expected), std::string::npos) << expected << " in\n" << texts;
        }
        EXPECT_TRUE(run.calls("Navigate").empty());
    }
}

// The callback still watches for the dialog, so one that wrongly appeared would be closed and seen
// in found.
TEST(WebView2MissingRuntime, AFailingControllerIsASetupFailureWithoutTheRuntimeDialog) {
    DialogTexts dialog;
    const AppRun run = run_app({
        .mode = "fail-controller",
        .while_running =
            [&dialog](DWORD process) { return read_and_close_error_dialog(process, dialog); },
    });
    EXPECT_NE(run.exit_code, 0u);
    EXPECT_TRUE(run.errors.starts_with("Failed to setup app: cannot create the web view: "))
        << run.errors;
    EXPECT_FALSE(dialog.found);
}

}  // namespace
}  // namespace corvena::testing
