// The main window as the app opens it: start page, product marker, window attributes and the web
// view's settings.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "commands/commands.hpp"
#include "shell/packaged_files.hpp"
#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

namespace fs = std::filesystem;

using MainWindowTest = WindowTest;

bool wait_for_start_page(AppSession& app) {
    return app.wait_until("location.href === 'desk://app/' && document.readyState === 'complete'");
}

TEST_F(MainWindowTest, OpensTheStartPageWithItsAttributes) {
    AppSession app(profile_);
    ASSERT_TRUE(wait_for_start_page(app));

    const auto state = app.state();
    EXPECT_EQ(state["title"], "Corvena");
    EXPECT_EQ(state["width"], 1280);
    EXPECT_EQ(state["height"], 820);
    EXPECT_EQ(state["maximized"], false);
    EXPECT_EQ(state["fullscreen"], false);
    EXPECT_EQ(state["decorated"], true);
    EXPECT_GE(state["icons"].get<int>(), 1);
    EXPECT_EQ(app.eval("return window.__DESK_PRODUCT;"), "corvena");

    // The start page has the product record and the administrator's addresses (none here) from
    // its own bridge: its start-up makes no call to the UI process.
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const auto record = app.eval("return await window.__DESK_BRIDGE.core.invoke('product');");
    EXPECT_EQ(nlohmann::json::parse(record.dump()),
              nlohmann::json::parse(corvena::commands::product().value()));
    EXPECT_EQ(app.eval("return await window.__DESK_BRIDGE.core.invoke('managed_addresses');"),
              nullptr);
    EXPECT_EQ(app.calls(), Json::array());

    // A picture of the running window for the build's artifacts.
    const fs::path shot = fs::path(CORVENA_BINARY_DIR) / "artifacts" / "shell" / "main-window.png";
    fs::create_directories(shot.parent_path());
    app.eval(
        "await new Promise(r => setTimeout(r, 1500)); "
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));");
    const auto frame = app.state()["frame"];
    const std::string command = "import -window root -crop " + frame["width"].dump() + "x" +
                                frame["height"].dump() + "+" + frame["x"].dump() + "+" +
                                frame["y"].dump() + " +repage '" + shot.string() + "'";
    if (std::system(command.c_str()) == 0 && fs::exists(shot)) {
        std::cout << "screenshot: " << shot.string() << std::endl;
    } else {
        ADD_FAILURE() << "no screenshot: " << command;
    }
    EXPECT_EQ(app.close(), 0);
}

// Every file of the start page's folder is served under its own name with its content type, and
// other paths fall back as the lookup rule says.
TEST_F(MainWindowTest, ServesThePackagedPages) {
    AppSession app(profile_);
    ASSERT_TRUE(wait_for_start_page(app));

    const fs::path ui = fs::path(CORVENA_SOURCE_DIR) / "ui";
    ASSERT_TRUE(fs::exists(ui / "index.html"));
    for (const auto& entry : fs::directory_iterator(ui)) {
        const auto name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.starts_with('.')) continue;
        SCOPED_TRACE(name);
        const auto served = app.eval("const r = await fetch('/" + name +
                                     "', {cache: 'no-store'}); "
                                     "return [r.status, r.headers.get('Content-Type'), (await "
                                     "r.arrayBuffer()).byteLength];");
        EXPECT_EQ(served[0], 200);
        EXPECT_EQ(served[1], std::string(shell::content_type_for(name)));
        EXPECT_EQ(served[2], fs::file_size(entry.path()));
    }
    const auto fallbacks = app.eval(
        "const text = async p => (await fetch(p, {cache: 'no-store'})).text(); "
        "const start = await text('/index.html'); "
        "const paths = ['/', '/index', '/index/', '/no/such/file', '/launcher']; "
        "return Promise.all(paths.map(async p => (await text(p)) === start));");
    EXPECT_EQ(fallbacks, Json::parse("[true,true,true,true,true]"));
    EXPECT_EQ(app.close(), 0);
}

// The marker is there before the page's own first script, in the top document and in frames of
// the same and of another origin; the window title never follows the page's.
TEST_F(MainWindowTest, SetsTheMarkerBeforePageScriptsEverywhere) {
    AppSession app(profile_);
    const std::string report =
        "<script>parent.postMessage([location.origin, typeof window.__DESK_PRODUCT, "
        "window.__DESK_PRODUCT, typeof window.__DESK_BRIDGE], '*')</script>";
    const std::string html =
        "<title>A school page</title>"
        "<script>window.seen = [[location.origin, typeof window.__DESK_PRODUCT, "
        "window.__DESK_PRODUCT, typeof window.__DESK_BRIDGE]];"
        "addEventListener('message', e => seen.push(e.data));</script>"
        "<iframe src='" +
        FakeSchool::page(school().http(), report) +
        "'></iframe>"
        "<iframe src='" +
        FakeSchool::page(school().http_other_origin(), report) +
        "'></iframe>"
        "<script>setTimeout(() => { document.title = 'Changed by the page'; }, 0)</script>";
    app.open(FakeSchool::page(school().http(), html));
    ASSERT_TRUE(app.wait_until("window.seen.length === 3 && document.title.startsWith('Changed')"));

    std::set<std::string> origins;
    for (const auto& seen : app.eval("return window.seen;")) {
        SCOPED_TRACE(seen.dump());
        origins.insert(seen[0].get<std::string>());
        EXPECT_EQ(seen[1], "string");
        EXPECT_EQ(seen[2], "corvena");
        EXPECT_EQ(seen[3], "object");
    }
    EXPECT_EQ(origins, (std::set<std::string>{school().http(), school().http_other_origin()}));
    EXPECT_EQ(app.state()["title"], "Corvena");
    EXPECT_EQ(app.close(), 0);
}

TEST_F(MainWindowTest, RequestsForNewWindowsOpenNothing) {
    AppSession app(profile_);
    const std::string html =
        "<a id='blank' target='_blank' href='/__test/page?html=opened-by-link'>link</a>"
        "<form id='form' target='_blank' action='/__test/page'>"
        "<input name='html' value='opened-by-form'></form>";
    const auto url = FakeSchool::page(school().http(), html);
    app.open(url);
    const auto windows_before = app.state()["toplevels"];

    const auto opened = app.eval(
        "const w = window.open('/__test/page?html=opened-by-script'); "
        "document.getElementById('blank').click(); "
        "document.getElementById('form').submit(); "
        "await new Promise(r => setTimeout(r, 1500)); "
        "const log = await (await fetch('/__fake/log')).json(); "
        "return [w === null, log.filter(e => "
        "e.path.startsWith('/__test/page?html=opened-by')).map(e => e.path)];");
    EXPECT_EQ(opened, Json::parse("[true, []]"));
    const auto state = app.state();
    EXPECT_EQ(state["uri"], url);
    EXPECT_EQ(state["toplevels"], windows_before);
    EXPECT_EQ(app.close(), 0);
}

TEST_F(MainWindowTest, HoldsTheMinimumSize) {
    AppSession app(profile_);
    ASSERT_TRUE(wait_for_start_page(app));
    // Asked by the program, and by another client through the window system.
    app.request({{"op", "resize"}, {"width", 200}, {"height", 200}});
    const auto xid = app.state()["xid"].get<unsigned long>();
    const std::string shrink = "xdotool windowsize " + std::to_string(xid) + " 100 100";
    ASSERT_EQ(std::system(shrink.c_str()), 0);
    // The window manager answers requests in turn: once a move asked after both shows, the window
    // has its answer to both.
    app.request({{"op", "move"}, {"x", 130}, {"y", 90}});
    Json state;
    ASSERT_TRUE(app.wait_for([&] {
        state = app.state();
        return state["x"] == 130 && state["y"] == 90;
    })) << "the window did not move: "
        << state.dump();
    EXPECT_EQ(state["width"], 380);
    EXPECT_EQ(state["height"], 560);
    EXPECT_EQ(app.close(), 0);
}

bool port_accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The descendants of `pid` by program name.
std::multiset<std::string> descendant_programs(pid_t pid) {
    std::map<pid_t, std::pair<pid_t, std::string>> processes;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t parent;
        rest >> state >> parent;
        processes[std::stoi(name)] = {parent, text.substr(open + 1, close - open - 1)};
    }
    std::multiset<std::string> found;
    for (const auto& [child, info] : processes) {
        for (pid_t up = info.first; up > 1 && processes.contains(up); up = processes[up].first) {
            if (up == pid) {
                found.insert(info.second);
                break;
            }
        }
    }
    return found;
}

// No remote inspector opens whatever the environment asks, and pages run in the sandbox.
TEST_F(MainWindowTest, KeepsTheEngineClosedToTheOutside) {
    const auto plain_toplevels = [this] {
        AppSession plain(profile_);
        EXPECT_TRUE(wait_for_start_page(plain));
        const auto count = plain.state()["toplevels"];
        EXPECT_EQ(plain.close(), 0);
        return count;
    }();
    const auto inspector = free_port(), inspector_http = free_port();
    AppSession app(profile_,
                   {{"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector)},
                    {"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(inspector_http)},
                    {"GTK_DEBUG", "interactive"}});
    ASSERT_TRUE(wait_for_start_page(app));
    EXPECT_FALSE(port_accepts(inspector));
    EXPECT_FALSE(port_accepts(inspector_http));
    // GTK's inspector would be one more top-level window.
    EXPECT_EQ(app.state()["toplevels"], plain_toplevels);
    const auto programs = descendant_programs(app.pid());
    EXPECT_TRUE(programs.contains("bwrap")) << "web process not sandboxed";
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
