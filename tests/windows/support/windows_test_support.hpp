#pragma once
// Helpers for the tests that run under Windows (or Wine): scratch folders, environment
// overrides, the stand-in programs' logs, and calling the command handler.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../support/wait_for.hpp"

namespace corvena::testing {

// The folder of the running test program; the stand-in programs are built beside it.
std::filesystem::path executable_folder();

// A new, empty folder of this process, removed with everything in it when the object goes.
// `name` becomes part of the folder's name (blanks and non-ASCII letters are welcome).
class ScratchFolder {
  public:
    explicit ScratchFolder(std::wstring_view name = L"scratch");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets a variable of the process environment (which started programs inherit) and restores the
// earlier value, or its absence, when the object goes.
class EnvironmentOverride {
  public:
    EnvironmentOverride(std::wstring name, const std::wstring& value);
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  private:
    std::wstring name_;
    std::optional<std::wstring> saved_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

// The calls that the stand-in programs logged to `log`, oldest first.
std::vector<nlohmann::json> logged_calls(const std::filesystem::path& log);

// wait_for without a name for what it waits for.
Waited eventually(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// One call of the command handler: whether it succeeded, and the reply's JSON text.
std::pair<bool, std::string> call_command(std::string_view command, const nlohmann::json& body);

// Conversions between UTF-8 text and wide text or paths.
std::string utf8(std::wstring_view text);
std::string path_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace corvena::testing
