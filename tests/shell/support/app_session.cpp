/*
 * Runs the app as a child process in a throwaway profile and steers it by lines of JSON. The
 * constructor first reads the ready event; from then on one request line is answered by one line,
 * and the waits repeat such requests until a condition holds. `close()` or `end()` comes last, as
 * the process is gone afterwards. The profile must outlive the session, because its destructor
 * deletes the folders the app works in.
 */
#include "app_session.hpp"

#include <signal.h>

#include <stdlib.h>

#include <cstdlib>

#include <fstream>
#include <stdexcept>

#include "product/app_identity.hpp"

namespace corvena::testing {

Profile::Profile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corvena-shell-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` must be writable and is
    // the real path only after this call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const char* folder : {"data", "cache", "config", "Downloads"})
        std::filesystem::create_directory(root_ / folder);
    // `$HOME` goes into the file unexpanded; with the `HOME` that environment() sets, it names the
    // same folder as downloads().
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
}

Profile::~Profile() {
    // With an error code remove_all reports a failed deletion there instead of throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path Profile::window_state_file() const {
    return root_ / "config" / APP_IDENTIFIER / ".window-state.json";
}

std::map<std::string, std::optional<std::string>> Profile::environment() const {
    return {{"HOME", root_.string()},
            {"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_CACHE_HOME", (root_ / "cache").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            // The toolkit's own file dialogs, which tests can answer, not a desktop portal's; what
            // they remember stays in the process.
            {"GTK_USE_PORTAL", "0"},
            {"GSETTINGS_BACKEND", "memory"}};
}

AppSession::AppSession(const Profile& profile,
                       std::map<std::string, std::optional<std::string>> extra_environment) {
    auto environment = profile.environment();
    // merge() adds only names not present yet: an extra `HOME` is ignored and the profile's own
    // stays.
    environment.merge(extra_environment);
    // Under LeakSanitizer, what the system libraries keep until the end is not ours to report.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // Set after the merge, so it also replaces a value from `extra_environment`. Options inherited
    // from the test's environment are kept in front: `verbosity=1` becomes
    // `verbosity=1:suppressions=...`.
    environment["LSAN_OPTIONS"] = std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                                  "suppressions=" CORVENA_SOURCE_DIR
                                  "/tests/shell/support/system_libraries.supp:print_suppressions=0";
    process_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .arguments = {CORVENA_BINARY_DIR "/tests/shell/shell_driver"},
        .environment = std::move(environment),
        .capture_stderr = false,
    });
    const auto ready = process_->read_line(60s);
    // Throwing from here still ends the child: `process_` is already a complete member, so it is
    // destroyed although the session's own destructor does not run.
    if (!ready || Json::parse(*ready, nullptr, false).value("event", "") != "ready") {
        throw std::runtime_error("the app did not open its main window");
    }
}

AppSession::~AppSession() = default;

Json AppSession::request(const Json& request) {
    // Only their order ties answers to requests, so each call must read its line before the next
    // one writes. dump() escapes newlines inside strings, which keeps a request on one line.
    if (!process_->write_line(request.dump())) throw std::runtime_error("the app has gone");
    const auto line = process_->read_line(60s);
    if (!line) throw std::runtime_error("no answer to " + request.dump());
    auto answer = Json::parse(*line, nullptr, false);
    if (!answer.is_object()) throw std::runtime_error("bad answer: " + *line);
    return answer;
}

Json AppSession::eval(const std::string& body) {
    auto answer = request({{"op", "eval"}, {"js", body}});
    if (!answer.value("ok", false)) {
        throw std::runtime_error("script failed: " + answer.value("error", std::string()));
    }
    return answer["value"];
}

Json AppSession::state() {
    return request({{"op", "state"}})["value"];
}

Json AppSession::calls() {
    return request({{"op", "calls"}})["value"];
}

Waited AppSession::wait_until(const std::string& condition, std::chrono::milliseconds timeout) {
    return wait_until(condition, "page where `" + condition + "` holds", timeout);
}

Waited AppSession::wait_until(const std::string& condition, std::string_view what,
                              std::chrono::milliseconds timeout) {
    // Until the page has the element, `document.getElementById('x').value` throws; the catch turns
    // that into "not yet". `!!` makes a real boolean, because the test below accepts only `true`,
    // not 1 or a text.
    const std::string body = "try { return !!(" + condition + "); } catch (e) { return false; }";
    return wait_for(
        [&] {
            // Goes through request() because eval() throws on a failed script, which here only
            // means trying again.
            const auto answer = request({{"op", "eval"}, {"js", body}});
            return answer.value("ok", false) && answer["value"] == true;
        },
        what, timeout);
}

Json AppSession::resources() {
    return request({{"op", "resources"}})["value"];
}

Json AppSession::dialogs() {
    return request({{"op", "dialogs"}})["value"];
}

Waited AppSession::wait_for(const std::function<bool()>& condition, std::string_view what,
                            std::chrono::milliseconds timeout) {
    return testing::wait_for(condition, what, timeout, 100ms);
}

Waited AppSession::wait_for_call(const std::string& command, const std::string& origin,
                                 std::chrono::milliseconds timeout) {
    return wait_for(
        [&] {
            // The list is fetched anew on each try, and a matching call already in it ends the
            // wait at once.
            for (const auto& call : calls()) {
                if (call["command"] == command && call["origin"] == origin) return true;
            }
            return false;
        },
        "call of " + command + " from " + origin, timeout);
}

Waited AppSession::wait_for_start_page_screen(std::chrono::milliseconds timeout) {
    // The origin test keeps a page from elsewhere with the same ids from counting. An element that
    // does not exist counts as hidden.
    return wait_until(
        "location.origin === 'desk://app' && ['connect', 'setup', 'role'].some(id => "
        "document.getElementById(id) && !document.getElementById(id).hidden)",
        "start page showing one of its screens", timeout);
}

void AppSession::open(const std::string& url) {
    request({{"op", "load"}, {"url", url}});
    auto loaded = wait_for(
        [&] {
            const auto now = state();
            // The address must match too, or the finished state of the page before would pass. It
            // is compared as text, so a `url` that redirects never matches and the wait times out.
            // An answer without `loading` counts as still loading.
            return !now.value("loading", true) && now.value("uri", "") == url;
        },
        "finished load of " + url);
    if (loaded) loaded = wait_until("document.readyState === 'complete'");
    if (!loaded) throw std::runtime_error("did not load " + url + ": " + loaded.error());
}

int AppSession::close() {
    request({{"op", "close"}});
    const auto status = process_->wait(30s);
    if (!status) throw std::runtime_error("the app did not end after its window closed");
    return *status;
}

int AppSession::end(std::optional<int> signal) {
    // Signals the app's process alone, not its group. If SIGTERM (15) kills it, the status
    // returned is 128 + 15 = 143.
    if (signal) ::kill(process_->pid(), *signal);
    const auto status = process_->wait(30s);
    if (!status) throw std::runtime_error("the app did not end within 30 s");
    return *status;
}

}  // namespace corvena::testing
