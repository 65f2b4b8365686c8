// The real app under X: trusting the fake school's self-issued certificate on the setup page, as
// an installer does with the keyboard, and a restart that opens the https address at once.
// Needs DISPLAY with a window manager (scripts/with-display.sh), xdotool and node; skips without.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/wait_for.hpp"
#include "child_process.hpp"
#include "fake_school.hpp"
#include "product/app_identity.hpp"

namespace corvena {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::FakeSchool;
using testing::wait_for;
using testing::Waited;

// Every wait polls for its condition, every kPoll; kPatience only bounds a hang.
constexpr auto kPatience = 90s;
constexpr auto kPoll = 200ms;

// What a program (found on PATH) writes to stdout, or no value when it fails.
std::optional<std::string> output_of(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/env");
    ChildProcess program({.arguments = std::move(arguments), .environment = {}});
    std::string out = program.read_all_stdout(kPatience);
    if (program.wait(kPatience) != 0) return std::nullopt;
    return out;
}

// xdotool's output, or no value when it fails (as it does when a search finds nothing).
std::optional<std::string> xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    auto out = output_of(arguments);
    while (out && !out->empty() && out->back() == '\n') out->pop_back();
    return out;
}

bool window_manager_runs() {
    const auto root = output_of({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    return root && root->find("window id") != std::string::npos;
}

struct Colour {
    int red, green, blue, tolerance;
};

// The start page's brand colour fills the setup screen's "Save and open" bar (some 14000 pixels;
// no other screen shows half as much), and the trust offer's box is its only pale yellow.
constexpr Colour kBrand{0x1e, 0x2a, 0x78, 14};
constexpr std::size_t kSetupScreenPixels = 10000;
constexpr Colour kTrustOffer{0xff, 0xf8, 0xe6, 3};
constexpr std::size_t kTrustOfferPixels = 10000;

// How many pixels of a picture of `window`, taken now, are within the tolerance of `colour` in
// every channel.
std::size_t count_pixels(const std::string& window, const Colour& colour) {
    const auto ppm = output_of({"import", "-window", window, "-depth", "8", "ppm:-"});
    if (!ppm) return 0;
    std::istringstream header(ppm->substr(0, 64));
    std::string magic;
    std::size_t width = 0, height = 0, maximum = 0;
    header >> magic >> width >> height >> maximum;
    if (!header || magic != "P6" || maximum != 255) return 0;
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    if (ppm->size() < start + width * height * 3) return 0;
    const auto near = [&](std::size_t at, int wanted) {
        return std::abs(static_cast<unsigned char>((*ppm)[at]) - wanted) <= colour.tolerance;
    };
    std::size_t count = 0;
    for (std::size_t at = start; at < start + width * height * 3; at += 3) {
        count += near(at, colour.red) && near(at + 1, colour.green) && near(at + 2, colour.blue);
    }
    return count;
}

bool have_program(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class AppTrustPersistence : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display (run under scripts/with-display.sh)";
        if (!have_program("xdotool") || !have_program("node"))
            GTEST_SKIP() << "needs xdotool and node";
        // Activating and closing windows go through the window manager.
        ASSERT_TRUE(
            wait_for(window_manager_runs, "window manager on the display", kPatience, kPoll));
        char pattern[] = "/tmp/app-trust-persistence-XXXXXX";
        home_ = fs::path(::mkdtemp(pattern));
        school_.emplace();
    }
    void TearDown() override {
        app_.reset();
        school_.reset();
        if (!home_.empty()) fs::remove_all(home_);
    }

    // Starts the app with a profile of its own and gives its main window.
    std::string start_app() {
        app_.emplace(
            ChildProcess::Options{.arguments = {CORVENA_BINARY_DIR "/src/main/corvena"},
                                  .environment = {{"HOME", home_.string()},
                                                  {"XDG_DATA_HOME", (home_ / "data").string()},
                                                  {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                                  {"XDG_CACHE_HOME", (home_ / "cache").string()}}});
        return wait_for_window("Corvena").value_or("");
    }
    static std::optional<std::string> find_window(const std::string& title) {
        auto found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (!found || found->empty()) return std::nullopt;
        return found->substr(0, found->find('\n'));
    }
    // The window titled `title` once it shows; no value when the app ends first or it never
    // shows (the callers say which window they missed).
    std::optional<std::string> wait_for_window(const std::string& title) {
        std::optional<std::string> found;
        static_cast<void>(wait_for(
            [&] {
                found = find_window(title);
                return found || (app_ && app_->wait(0ms));
            },
            "window titled " + title, kPatience, kPoll));
        return found;
    }
    void keys(const std::string& window, std::vector<std::string> names) {
        xdotool({"windowactivate", "--sync", window});
        names.insert(names.begin(), {"key", "--clearmodifiers", "--delay", "80"});
        xdotool(names);
    }
    // The school's request log, as "scheme path" lines.
    std::vector<std::string> requests() {
        std::vector<std::string> seen;
        const auto log = nlohmann::json::parse(school_->get("/__fake/log"), nullptr, false);
        if (!log.is_array()) return seen;
        for (const auto& entry : log) {
            seen.push_back(entry.value("scheme", "") + " " + entry.value("path", ""));
        }
        return seen;
    }
    Waited wait_for_request(const std::string& request) {
        return wait_for([&] { return std::ranges::count(requests(), request) > 0; },
                        "request \"" + request + "\" at the school", kPatience, kPoll);
    }
    Waited wait_for_pixels(const std::string& window, const Colour& colour, std::size_t more_than) {
        return wait_for([&] { return count_pixels(window, colour) > more_than; },
                        "picture of the window with more than " + std::to_string(more_than) +
                            " pixels of the awaited colour",
                        kPatience, kPoll);
    }
    // For a failure's message: what the school was asked for, and where a picture of the window
    // is kept.
    std::string what_happened(const std::string& window, const std::string& step) {
        std::string text = "the school saw:";
        for (const auto& request : requests()) text += " [" + request + "]";
        const std::string picture =
            (fs::current_path() / ("app-trust-persistence-" + step + ".png")).string();
        if (output_of({"import", "-window", window, picture})) text += "; the window: " + picture;
        return text;
    }
    std::vector<fs::path> saved_certificates() const {
        std::vector<fs::path> files;
        const auto folder = home_ / "data" / std::string(APP_IDENTIFIER) / "trusted-certificates";
        if (!fs::exists(folder)) return files;
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    }

    fs::path home_;
    std::optional<FakeSchool> school_;
    std::optional<ChildProcess> app_;
};

TEST_F(AppTrustPersistence, TrustedOnTheSetupPageTheSchoolOpensAtOnceAfterARestart) {
    const std::string window = start_app();
    ASSERT_FALSE(window.empty()) << "no main window";

    // Nothing is saved, so the setup screen shows; its first field is the school-network address.
    // Its Test fails over https and brings up the trust offer, whose button opens the dialog.
    ASSERT_TRUE(wait_for_pixels(window, kBrand, kSetupScreenPixels))
        << "the setup screen never showed; " << what_happened(window, "setup");
    keys(window, {"Tab", "ctrl+a"});
    xdotool({"type", "--delay", "20", school_->https()});
    keys(window, {"Tab", "Return"});
    ASSERT_TRUE(wait_for_pixels(window, kTrustOffer, kTrustOfferPixels))
        << "the trust offer never showed; " << what_happened(window, "trust-offer");
    keys(window, {"Tab", "Return"});
    const auto dialog = wait_for_window("Trust this server\\?");
    ASSERT_TRUE(dialog.has_value())
        << "the trust dialog never showed; " << what_happened(window, "dialog");
    EXPECT_TRUE(saved_certificates().empty()) << "saved before the user agreed";
    keys(*dialog, {"alt+t"});

    // Trusted: the page tests again at once and the school answers over https.
    ASSERT_TRUE(wait_for_request("https /accounts/login/"))
        << "the https address never answered; " << what_happened(window, "trusted");
    EXPECT_EQ(saved_certificates().size(), 1u);

    // The same address over the internet: a restart on a busy machine may take longer than the
    // school network's 2.5 s to answer, and then opens it with the internet's 9 s. Save and open
    // (Enter in that field submits the form), then close as a user would.
    keys(window, {"Tab", "ctrl+a"});
    xdotool({"type", "--delay", "20", school_->https()});
    keys(window, {"Return"});
    ASSERT_TRUE(wait_for_request("https /"))
        << "the school never opened; " << what_happened(window, "opened");
    keys(window, {"alt+F4"});
    EXPECT_EQ(app_->wait(kPatience), 0) << "the app did not end normally";

    // A new start: the saved address is probed and opened over https, with no dialog at all.
    school_->get("/__fake/clear");
    const std::string restarted = start_app();
    ASSERT_FALSE(restarted.empty()) << "no main window after the restart";
    EXPECT_TRUE(wait_for_request("https /")) << "the https address did not answer after a restart; "
                                             << what_happened(restarted, "restarted");
    const auto seen = requests();
    EXPECT_GE(std::ranges::count(seen, "https /accounts/login/"), 1);
    // The school opened over https, so the engine took the saved certificate without asking.
    EXPECT_FALSE(find_window("Trust this server\\?").has_value());
}

}  // namespace
}  // namespace corvena
