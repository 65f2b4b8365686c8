// A school page that cannot be loaded, in the real window: the app's own page at the failed
// address, retried by F5, the companion's Reload and "Try again", with history kept.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "product/product.hpp"
#include "support/window_test.hpp"

namespace corvena::testing {
namespace {

using OutageWindowTest = WindowTest;

// "http://127.0.0.1:PORT" where nothing listens: connections are refused.
std::string refusing_address() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) ::close(fd);
    if (!bound) throw std::runtime_error("no loopback port");
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

void set_mode(FakeSchool& school, const std::string& mode) {
    school.get("/__fake/mode?mode=" + mode);
}

int requests_for(FakeSchool& school, const std::string& path) {
    int count = 0;
    for (const auto& entry : Json::parse(school.get("/__fake/log"))) count += entry["path"] == path;
    return count;
}

// Waits until the school has seen more than `seen` requests for `path`.
Waited wait_for_request(FakeSchool& school, const std::string& path, int seen) {
    return wait_for([&] { return requests_for(school, path) > seen; },
                    "new request for " + path + " at the school", 30s, 100ms);
}

const std::string kErrorPageShown = "document.getElementById('load-error') !== null";

// Waits, without running script, until the view shows `address` and has stopped loading. Script
// sent while the engine moves a page to another process may go unanswered, so navigations
// between sites are awaited this way before the page is looked at.
Waited wait_for_load(AppSession& app, const std::string& address) {
    return wait_for(
        [&] {
            const auto state = app.state();
            return state.value("uri", "") == address && !state.value("loading", true);
        },
        "finished load of " + address + " in the app's window", 30s, 100ms);
}

// Waits until the window shows the error page, loaded.
Waited shows_the_error_page(AppSession& app) {
    return app.wait_until(kErrorPageShown + " && document.readyState === 'complete'",
                          "error page in the app's window");
}

// Runs `action` in the page and waits for a new document showing the error page.
Waited shows_the_error_page_again(AppSession& app, const std::string& action) {
    app.eval("window.beforeRetry = true; " + action);
    return app.wait_until(
        "!window.beforeRetry && " + kErrorPageShown + " && document.readyState === 'complete'",
        "new document with the error page in the app's window");
}

// Waits for the fake school's page at `address` whose "where" line reads `where`.
Waited wait_for_school_page(AppSession& app, const std::string& address, const std::string& where) {
    if (auto loaded = wait_for_load(app, address); !loaded) return loaded;
    return app.wait_until("document.getElementById('where')?.textContent === " +
                              Json(where).dump() + " && document.readyState === 'complete'",
                          "school page \"" + where + "\" in the app's window");
}

TEST_F(OutageWindowTest, ShowsItsOwnPageWhenTheSchoolServerIsDown) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const std::string address = refusing_address() + "/students/?name=%3Cb%3E&x=1";
    app.request({{"op", "load"}, {"url", address}});
    ASSERT_TRUE(wait_for_load(app, address));
    ASSERT_TRUE(shows_the_error_page(app));

    // The document keeps the failed address, and shows it as text.
    EXPECT_EQ(app.state()["uri"], address);
    const auto page = app.eval(
        "const text = id => document.getElementById(id)?.textContent; return {"
        "  href: location.href,"
        "  failure: document.getElementById('load-error').dataset.failure,"
        "  heading: document.querySelector('h1').textContent,"
        "  lines: [...document.querySelectorAll('.muted')].map(p => p.textContent),"
        "  address: text('failed-address'),"
        "  button: text('retry'),"
        "  brand: getComputedStyle(document.documentElement).getPropertyValue('--brand').trim(),"
        "  marked: document.documentElement.getAttribute('data-desktop-app'),"
        "  companion: document.getElementById('dv-desk-btn') !== null};");
    EXPECT_EQ(page["href"], address);
    EXPECT_EQ(page["failure"], "unreachable");
    EXPECT_EQ(page["heading"], "Cannot open the system right now");
    EXPECT_EQ(page["lines"], Json::array({"Check the network cable or Wi-Fi, then try again."}));
    EXPECT_EQ(page["address"], address);
    EXPECT_EQ(page["button"], "Try again");
    EXPECT_EQ(page["brand"], std::string(PRODUCT.color));
    EXPECT_EQ(page["marked"], "1");
    EXPECT_EQ(page["companion"], true);
    EXPECT_EQ(app.state()["title"], std::string(PRODUCT.name));
    EXPECT_EQ(app.close(), 0);
}

// Opens the school's home page, takes the server down and goes on to its portal by `navigate`
// (script), until our page shows there. Gives the history length that the failed page makes.
int fail_on_the_way_to(AppSession& app, FakeSchool& school, const std::string& navigate) {
    const std::string portal = school.http() + "/portal/";
    app.open(school.http() + "/");
    const int entries = app.eval("return history.length;").get<int>() + 1;
    set_mode(school, "down");
    app.eval(navigate);
    EXPECT_TRUE(wait_for_load(app, portal));
    EXPECT_TRUE(shows_the_error_page(app));
    return entries;
}

TEST_F(OutageWindowTest, RetriesTheFailedAddressUntilTheSchoolIsBack) {
    AppSession app(profile_);
    const std::string home = school().http() + "/";
    const std::string portal = school().http() + "/portal/";
    int entries = 0;
    ASSERT_NO_FATAL_FAILURE(entries = fail_on_the_way_to(
                                app, school(), "location.href = " + Json(portal).dump() + ";"));
    EXPECT_EQ(app.eval("return location.href;"), portal);
    EXPECT_EQ(app.eval("return history.length;"), entries);

    const struct {
        std::string way, action;
    } retries[] = {
        {"F5", "dispatchEvent(new KeyboardEvent('keydown', {key: 'F5', bubbles: true}));"},
        {"the companion's Reload",
         "document.getElementById('dv-desk-btn').click(); "
         "document.querySelector('#dv-desk-menu [data-reload]').click();"},
        {"Try again", "document.getElementById('retry').click();"},
    };
    for (const auto& retry : retries) {
        SCOPED_TRACE(retry.way);
        const int seen = requests_for(school(), "/portal/");
        ASSERT_TRUE(shows_the_error_page_again(app, retry.action));
        EXPECT_TRUE(wait_for_request(school(), "/portal/", seen));
        EXPECT_EQ(app.eval("return location.href;"), portal);
    }

    set_mode(school(), "normal");
    app.eval("document.getElementById('retry').click();");
    ASSERT_TRUE(wait_for_school_page(app, portal, "portal"));
    // The retries added no history entries: Back goes to the page before the failed one.
    EXPECT_EQ(app.eval("return history.length;"), entries);
    app.eval("dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowLeft', altKey: true}));");
    EXPECT_TRUE(wait_for_school_page(app, home, "home"));
    EXPECT_EQ(app.close(), 0);
}

TEST_F(OutageWindowTest, BackAndForwardLeaveTheFailedPageAsTheyWouldAnyOther) {
    AppSession app(profile_);
    const std::string home = school().http() + "/";
    const std::string portal = school().http() + "/portal/";
    int entries = 0;
    ASSERT_NO_FATAL_FAILURE(entries = fail_on_the_way_to(
                                app, school(), "document.getElementById('to-portal').click();"));

    set_mode(school(), "normal");
    app.eval(
        "document.getElementById('dv-desk-btn').click(); "
        "document.querySelector('#dv-desk-menu [data-back]').click();");
    ASSERT_TRUE(wait_for_school_page(app, home, "home"));
    // Forward loads the failed address afresh.
    app.eval("history.forward();");
    EXPECT_TRUE(wait_for_school_page(app, portal, "portal"));
    EXPECT_EQ(app.eval("return history.length;"), entries);
    EXPECT_EQ(app.close(), 0);
}

// A load that another navigation replaced did not fail: the new page stays.
TEST_F(OutageWindowTest, LeavesAReplacedLoadAlone) {
    AppSession app(profile_);
    app.open(school().http() + "/");
    set_mode(school(), "silent");
    const int seen = requests_for(school(), "/portal/");
    app.eval("location.href = '/portal/';");
    ASSERT_TRUE(wait_for_request(school(), "/portal/", seen));
    // Test pages are served whatever the mode.
    const auto next = FakeSchool::page(school().http(), "<p id='where'>next</p>");
    app.open(next);
    EXPECT_TRUE(wait_for_school_page(app, next, "next"));
    EXPECT_EQ(app.eval("return " + kErrorPageShown + ";"), false);
    EXPECT_EQ(app.state()["uri"], next);
    EXPECT_EQ(app.close(), 0);
}

// A school server whose certificate this computer does not trust: the page says so and leads to
// the setup screen, where the installer can trust it.
TEST_F(OutageWindowTest, NamesACertificateThatIsNotTrusted) {
    AppSession app(profile_);
    ASSERT_TRUE(app.wait_for_start_page_screen());
    const std::string address = school().https() + "/";
    app.request({{"op", "load"}, {"url", address}});
    ASSERT_TRUE(wait_for_load(app, address));
    ASSERT_TRUE(shows_the_error_page(app));
    // Now and then the engine reports the refused certificate as a cancelled connection without
    // naming the certificate; the page then has the network wording, and trying again names it.
    const std::string failure = "document.getElementById('load-error').dataset.failure";
    for (int attempt = 0; attempt < 5 && app.eval("return " + failure + ";") == "unreachable";
         ++attempt) {
        ASSERT_TRUE(shows_the_error_page_again(app, "document.getElementById('retry').click();"));
    }
    const auto page =
        app.eval("return {href: location.href, failure: " + failure +
                 ", lines: [...document.querySelectorAll('.muted')].map(p => p.textContent),"
                 "  address: document.getElementById('failed-address').textContent,"
                 "  setup: document.getElementById('open-setup').getAttribute('href')};");
    EXPECT_EQ(page["href"], address);
    EXPECT_EQ(page["failure"], "untrusted-certificate");
    EXPECT_EQ(page["lines"],
              Json::array({"The server's certificate is not trusted on this computer.",
                           "An installer can trust it on the setup screen (Ctrl+Alt+Shift+F9)."}));
    EXPECT_EQ(page["address"], address);
    EXPECT_EQ(page["setup"], "desk://app/index.html?setup=1");

    app.eval("document.getElementById('open-setup').click();");
    ASSERT_TRUE(wait_for_load(app, "desk://app/index.html?setup=1"));
    EXPECT_TRUE(app.wait_until("!document.getElementById('setup').hidden"));
    EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace corvena::testing
