// One app per user session: a second start brings the running window to the front and ends.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

using SingleInstanceWindowTest = WindowTest;

// The first line that `command` prints.
std::string output_of(const std::string& command) {
    std::string line;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, pipe)) line = buffer;
        ::pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

TEST_F(SingleInstanceWindowTest, ASecondStartBringsTheRunningWindowForwardAndEnds) {
    // A session bus of the test's own, as a desktop session has.
    ChildProcess bus(
        {.arguments = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
         .environment = {}});
    const auto address = bus.read_line(30s);
    ASSERT_TRUE(address) << "dbus-daemon did not start";
    std::map<std::string, std::optional<std::string>> session = {
        {"DBUS_SESSION_BUS_ADDRESS", *address}};

    AppSession app(profile_, session);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const std::string xid = std::to_string(app.state()["xid"].get<unsigned long>());
    const auto active = [] { return output_of("xdotool getactivewindow 2>/dev/null"); };
    ASSERT_EQ(std::system(("xdotool windowminimize " + xid).c_str()), 0);
    ASSERT_TRUE(app.wait_for([&] { return active() != xid; }, "the window minimised"));

    auto environment = profile_.environment();
    environment.merge(session);
    ChildProcess second({.arguments = {CORVENA_BINARY_DIR "/src/main/corvena"},
                         .environment = environment,
                         .capture_stderr = true});
    const auto errors = second.read_all_stderr(30s);
    EXPECT_EQ(second.wait(30s), 0) << errors;
    EXPECT_TRUE(app.wait_for([&] { return active() == xid; }, "the running window at the front"));
    // The running app goes on as it was.
    EXPECT_EQ(app.state()["uri"], "desk://app/");
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
