/*
 * Turns the test's environment variables into one Config, built on the first call of config() and
 * returned again by later calls. load() opens the log, then picks the mode and parses the scenario
 * file. An unknown mode, a script that cannot be opened or a faulty script line is logged and does
 * not stop loading.
 */
#include "config.hpp"

#include "log.hpp"
#include "text.hpp"

#include <windows.h>

#include <optional>
#include <string>

namespace corvena::standin {
namespace {

// An unset variable gives nullopt. The first call returns the size with the terminator, the second
// the length without it: for "normal" 7 and then 6, so the resize cuts the trailing null.
std::optional<std::wstring> variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length);
    return value;
}

// nullopt means the file could not be opened; an empty file gives an empty string. A 5000-byte
// file arrives as 4096 and then 904 bytes, and a read of 0 bytes ends the loop.
std::optional<std::string> read_file(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        content.append(buffer, read);
    }
    CloseHandle(file);
    return content;
}

Mode mode_of(const std::wstring& text) {
    if (text.empty() || text == L"normal") return Mode::normal;
    if (text == L"no-runtime") return Mode::no_runtime;
    if (text == L"fail-create") return Mode::fail_create;
    if (text == L"fail-create-async") return Mode::fail_create_async;
    if (text == L"fail-controller") return Mode::fail_controller;
    if (text == L"old-runtime") return Mode::old_runtime;
    log({{"event", "config_error"}, {"mode", to_utf8(text)}});
    return Mode::normal;
}

Config load() {
    // Must come first, since mode_of and the script checks below already log.
    if (const auto path = variable(L"CORVENA_STANDIN_LOG")) open_log(*path);
    Config loaded;
    loaded.mode = mode_of(variable(L"CORVENA_STANDIN_MODE").value_or(L""));
    if (const auto path = variable(L"CORVENA_STANDIN_SCRIPT")) {
        if (const auto text = read_file(*path)) {
            loaded.scenario = scenario::parse(*text);
        } else {
            log({{"event", "config_error"}, {"script", to_utf8(*path)}});
        }
    }
    for (const auto& error : loaded.scenario.errors) {
        log({{"event", "script_error"},
             {"line", error.line},
             {"text", error.text},
             {"error", error.reason}});
    }
    return loaded;
}

}  // namespace

const Config& config() {
    // Never destroyed: objects may outlive the runtime's static destructors.
    static const Config* loaded = new Config(load());
    return *loaded;
}

}  // namespace corvena::standin
