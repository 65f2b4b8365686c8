#include "app_run.hpp"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <sstream>

#include "product/app_identity.hpp"
#include "support/windows_test_support.hpp"

namespace corvena::testing {

namespace fs = std::filesystem;

fs::path standin_app_folder() {
    return executable_folder() / "app-standin";
}
fs::path real_loader_app_folder() {
    return executable_folder() / "app-real-loader";
}
fs::path no_loader_app_folder() {
    return executable_folder() / "app-no-loader";
}

std::vector<nlohmann::json> AppRun::calls(std::string_view name) const {
    std::vector<nlohmann::json> found;
    for (const auto& line : log) {
        if (line.value("call", "") == name) found.push_back(line);
    }
    return found;
}

HWND top_window_of(DWORD process, const std::function<bool(HWND)>& matches) {
    struct Search {
        DWORD process;
        const std::function<bool(HWND)>& matches;
        HWND found = nullptr;
    } search{process, matches};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != s.process || !s.matches(window)) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string response_body(const nlohmann::json& response) {
    const std::string text = response.value("body_base64", "");
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0, value = 0;
    for (char c : text) {
        const auto at = kAlphabet.find(c);
        if (at == std::string_view::npos) continue;
        value = value << 6 | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

std::vector<nlohmann::json> AppRun::events(std::string_view name) const {
    std::vector<nlohmann::json> found;
    for (const auto& line : log) {
        if (line.value("event", "") == name) found.push_back(line);
    }
    return found;
}

int AppRun::index_of(std::string_view name) const {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].value("call", "") == name || log[i].value("event", "") == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

// The environment block of this process with `more` set.
std::wstring environment_block(const std::map<std::wstring, std::wstring>& more) {
    std::map<std::wstring, std::wstring> variables;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            const auto equals = text.find(L'=', 1);
            if (equals == std::wstring_view::npos) continue;
            variables[std::wstring(text.substr(0, equals))] = std::wstring(text.substr(equals + 1));
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : more) variables[name] = value;
    std::wstring result;
    for (const auto& [name, value] : variables) result += name + L"=" + value + L'\0';
    result += L'\0';
    return result;
}

fs::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    fs::path result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
    ::CoTaskMemFree(path);
    return result;
}

}  // namespace

fs::path local_app_data() {
    return known_folder(FOLDERID_LocalAppData);
}
fs::path roaming_app_data() {
    return known_folder(FOLDERID_RoamingAppData);
}

fs::path window_state_file() {
    return roaming_app_data() / std::string(APP_IDENTIFIER) / ".window-state.json";
}

AppRun run_app(const AppRunOptions& options) {
    if (!options.keep_window_state) fs::remove(window_state_file());
    ScratchFolder scratch(L"app-run");
    const fs::path log = scratch.path() / "engine.log";
    const fs::path scenario = scratch.path() / "scenario.txt";
    std::string steps;
    for (const auto& step : options.steps) steps += step + "\n";
    steps += "close\n";
    write_file(scenario, steps);

    auto variables = options.environment;
    variables[L"CORVENA_STANDIN_LOG"] = log.wstring();
    variables[L"CORVENA_STANDIN_SCRIPT"] = scenario.wstring();
    variables[L"CORVENA_STANDIN_MODE"] = std::wstring(options.mode.begin(), options.mode.end());
    std::wstring environment = environment_block(variables);

    // Standard error goes to a file: processes that Wine starts beside the app (its desktop) may
    // inherit the handle and keep a pipe open long after the app has ended.
    const fs::path errors = scratch.path() / "errors.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE error_file = ::CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE no_input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = no_input;
    startup.hStdOutput = error_file;
    startup.hStdError = error_file;
    PROCESS_INFORMATION process{};
    const fs::path app = options.folder / "corvena.exe";
    std::wstring command_line = L"\"" + app.wstring() + L"\"";
    AppRun run;
    const bool started = ::CreateProcessW(app.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                          options.folder.c_str(), &startup, &process);
    ::CloseHandle(error_file);
    ::CloseHandle(no_input);
    EXPECT_TRUE(started) << "cannot start " << path_utf8(app);
    if (!started) return run;

    bool watching = static_cast<bool>(options.while_running);
    const ULONGLONG deadline = ::GetTickCount64() + 120000;
    DWORD waited = WAIT_TIMEOUT;
    while ((waited = ::WaitForSingleObject(process.hProcess, 50)) == WAIT_TIMEOUT) {
        if (watching && options.while_running(process.dwProcessId)) watching = false;
        if (::GetTickCount64() > deadline) {
            ADD_FAILURE() << "the app did not end within two minutes";
            ::TerminateProcess(process.hProcess, 99);
            ::WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    ::GetExitCodeProcess(process.hProcess, &run.exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    for (char c : read_file(errors)) {
        if (c != '\r') run.errors += c;
    }
    run.log = logged_calls(log);
    // Every run: the engine was used from one thread in a single-threaded apartment.
    for (const auto& line : run.log) {
        EXPECT_NE(line.value("event", ""), "thread_violation") << line.dump();
    }
    return run;
}

}  // namespace corvena::testing
