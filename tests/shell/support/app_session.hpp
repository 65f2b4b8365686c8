#pragma once
// The real app in a real window, run by the shell driver with a profile of its own, and steered
// through the driver's line protocol.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "../../support/wait_for.hpp"
#include "child_process.hpp"

namespace corvena::testing {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// A temporary home with the XDG data, cache and config folders and a Downloads folder that the
// user's folder settings name; removed at the end.
class Profile {
  public:
    Profile();
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path window_state_file() const;
    std::filesystem::path downloads() const { return root_ / "Downloads"; }
    std::map<std::string, std::optional<std::string>> environment() const;

  private:
    std::filesystem::path root_;
};

class AppSession {
  public:
    // Starts the app and waits until its main window exists.
    explicit AppSession(const Profile& profile,
                        std::map<std::string, std::optional<std::string>> extra_environment = {});
    ~AppSession();

    pid_t pid() const { return process_->pid(); }

    // One request of the driver's protocol; throws when the driver does not answer in time.
    Json request(const Json& request);
    // The value of an async function body evaluated in the main frame; throws on a script error.
    Json eval(const std::string& body);
    Json state();
    Json calls();
    // Evaluates `condition` (an expression) in the page until it is true; a failure names `what`
    // never came, or else the condition.
    Waited wait_until(const std::string& condition, std::chrono::milliseconds timeout = 30s);
    Waited wait_until(const std::string& condition, std::string_view what,
                      std::chrono::milliseconds timeout = 30s);
    // Every load of the main web view so far, frames included: [{"uri", "outcome"}].
    Json resources();
    // The visible message dialogs: [{"title", "text", "secondary"}].
    Json dialogs();
    // Tests `condition` until it holds; a failure names `what` never came.
    Waited wait_for(const std::function<bool()>& condition, std::string_view what = "awaited state",
                    std::chrono::milliseconds timeout = 30s);
    // Waits until the command handler has seen `command` called from `origin`.
    Waited wait_for_call(const std::string& command, const std::string& origin,
                         std::chrono::milliseconds timeout = 30s);
    // Waits until the start page shows one of its screens: its start-up is done.
    Waited wait_for_start_page_screen(std::chrono::milliseconds timeout = 30s);
    // Loads `url` and waits until its document has loaded.
    void open(const std::string& url);

    // Closes the window as a user would and gives the app's exit status.
    int close();
    // Sends `signal` to the app (none: sends nothing) and gives its exit status once it has
    // ended; throws when it does not end in time.
    int end(std::optional<int> signal);

  private:
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace corvena::testing
