/*
 * Arranges the files, environment and command calls of a test and reads back the results. Scratch
 * folders and overrides undo their changes in their destructors, so an override whose value lies
 * in a scratch folder belongs after that folder. Logs are read through read_file, and paths pass
 * to and from JSON as UTF-8.
 */
#include "support/windows_test_support.hpp"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

#include "commands/command_frame.hpp"

namespace corvena::testing {

namespace fs = std::filesystem;

fs::path executable_folder() {
    wchar_t path[32768] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, 32768);
    return fs::path(std::wstring(path, length)).parent_path();
}

ScratchFolder::ScratchFolder(std::wstring_view name) {
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    // The process id and the counter keep names apart: the first folder called "trust" in process
    // 4242 is "corvena-test 4242-0 trust".
    path_ = fs::path(temp) / (L"corvena-test " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++) + L" " + std::wstring(name));
    // Process ids are reused, so an earlier process may have left a folder of this name.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // Taking an error code keeps remove_all from throwing out of the destructor, which would end
    // the program, when a file is still in use.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

EnvironmentOverride::EnvironmentOverride(std::wstring name, const std::wstring& value)
    : name_(std::move(name)) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    // A variable that is not set gives 0 and leaves saved_ empty; the destructor then passes null,
    // which removes the variable.
    if (length > 0 && length < 32768) saved_ = std::wstring(buffer, length);
    ::SetEnvironmentVariableW(name_.c_str(), value.c_str());
}

EnvironmentOverride::~EnvironmentOverride() {
    ::SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr);
}

std::string read_file(const fs::path& path) {
    // A file that cannot be opened reads as empty text, so logged_calls finds no calls where no
    // log was written.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::vector<nlohmann::json> logged_calls(const fs::path& log) {
    std::vector<nlohmann::json> calls;
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) calls.push_back(nlohmann::json::parse(line));
    }
    return calls;
}

Waited eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return wait_for(condition, "awaited state", limit, std::chrono::milliseconds(20));
}

std::pair<bool, std::string> call_command(std::string_view command, const nlohmann::json& body) {
    CommandCall call{.command = std::string(command), .body = body};
    std::pair<bool, std::string> answer{false, "(no answer)"};
    CommandReply reply([&](bool ok, std::string text) { answer = {ok, std::move(text)}; });
    if (!handle_command(call, reply)) return {false, "(not handled)"};
    return answer;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::string path_utf8(const fs::path& path) {
    return utf8(std::wstring_view(path.native()));
}

fs::path path_from_utf8(std::string_view text) {
    if (text.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
    return fs::path(wide);
}

}  // namespace corvena::testing
