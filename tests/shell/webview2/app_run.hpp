#pragma once
// Runs the Windows app against the stand-in engine (or the real loader, or none) and collects what
// happened: the exit status, the standard error text and the engine's log.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvena::testing {

// The app's folders, each with corvena.exe: beside the stand-in engine, beside the SDK's real
// loader, and with no loader at all.
std::filesystem::path standin_app_folder();
std::filesystem::path real_loader_app_folder();
std::filesystem::path no_loader_app_folder();

struct AppRun {
    DWORD exit_code = 0;
    std::string errors;               // standard error, carriage returns removed
    std::vector<nlohmann::json> log;  // the stand-in's lines, oldest first

    // The log lines whose "call" (or "event") is `name`.
    std::vector<nlohmann::json> calls(std::string_view name) const;
    std::vector<nlohmann::json> events(std::string_view name) const;
    // Position of the first line for `name` (call or event); -1 when there is none.
    int index_of(std::string_view name) const;
};

struct AppRunOptions {
    std::filesystem::path folder = standin_app_folder();
    std::vector<std::string> steps = {};  // the scenario; "close" is added at the end
    std::string mode = {};                // the stand-in's mode
    std::map<std::wstring, std::wstring> environment = {};  // more variables for the app
    // Called about every 50 ms while the app runs, with its process id; true stops calling.
    std::function<bool(DWORD process_id)> while_running = {};
    // Otherwise the run starts without a saved window state.
    bool keep_window_state = false;
};

// The first top-level window of process `process` that `matches`; null when there is none.
HWND top_window_of(DWORD process, const std::function<bool(HWND)>& matches);

// The body of a response that the stand-in logged ("body_base64"), decoded.
std::string response_body(const nlohmann::json& response);

// The window-state file of the app, as it would be for this user.
std::filesystem::path window_state_file();

// Starts the app and waits for it to end (at most two minutes, then it is ended and the run
// fails the test).
AppRun run_app(const AppRunOptions& options);

// The folders that the app's data and window state go to, as Windows names them for this user.
std::filesystem::path local_app_data();
std::filesystem::path roaming_app_data();

}  // namespace corvena::testing
