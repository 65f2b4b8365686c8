// Stand-in for a Windows program that the code under test starts by name ("explorer",
// "certutil", ...). Appends one JSON line {"program", "args"} to the file named by
// CORVENA_FAKE_LOG, copies the file named by its last argument to CORVENA_FAKE_COPY when that is
// set, waits CORVENA_FAKE_DELAY_MS milliseconds first, and exits with CORVENA_FAKE_EXIT (default
// 0). With CORVENA_FAKE_HANDLE set to a handle's value, the line also has "handle": the path of
// the file that this value names here ("" for none), which shows whether it was inherited.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring variable(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace

int main() {
    if (const auto delay = variable(L"CORVENA_FAKE_DELAY_MS"); !delay.empty()) {
        ::Sleep(static_cast<DWORD>(std::stoul(delay)));
    }
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    nlohmann::json call{{"program", utf8(self)}, {"args", nlohmann::json::array()}};
    for (int i = 1; i < count; ++i) call["args"].push_back(utf8(argv[i]));

    if (const auto handle = variable(L"CORVENA_FAKE_HANDLE"); !handle.empty()) {
        wchar_t path[MAX_PATH * 4] = {};
        const DWORD length = ::GetFinalPathNameByHandleW(
            reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(handle))), path,
            MAX_PATH * 4, FILE_NAME_NORMALIZED);
        call["handle"] = length > 0 && length < MAX_PATH * 4 ? utf8(path) : std::string();
    }
    if (const auto copy = variable(L"CORVENA_FAKE_COPY"); !copy.empty() && count > 1) {
        ::CopyFileW(argv[count - 1], copy.c_str(), FALSE);
    }
    if (const auto log = variable(L"CORVENA_FAKE_LOG"); !log.empty()) {
        std::ofstream(std::filesystem::path(log), std::ios::app | std::ios::binary)
            << call.dump() << "\n";
    }
    const auto exit_code = variable(L"CORVENA_FAKE_EXIT");
    return exit_code.empty() ? 0 : static_cast<int>(std::stoul(exit_code));
}
