/*
 * Checks how an address of the app's built-in pages becomes a response: it is matched to an origin
 * and cut down to a path, the path picks a file from a table, and the file's key gives the content
 * type. Other tests take these steps one at a time; the response test runs them together over the
 * same `kFiles`. The last test covers which frames may load such pages.
 */
#include "shell/packaged_files.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "shell/packaged_origin.hpp"
#include "shell/packaged_response.hpp"

namespace corvena::shell {
namespace {

// The span only views the characters, without a closing zero, so `text` must outlive it; the
// string literals used here last for the whole run.
std::span<const std::byte> bytes(std::string_view text) {
    return std::as_bytes(std::span(text));
}

const std::array<PackagedFile, 5> kFiles{{
    {"/index.html", bytes("start")},
    {"/launcher.js", bytes("script")},
    {"/about.html", bytes("about")},
    {"/help/index.html", bytes("help")},
    {"/icon-corvena.png", bytes("png")},
}};

// The about and help rows prove the `.html` and folder steps, as the fallback would give
// `/index.html` there. A script's extension is not added: `/launcher` does not find
// `/launcher.js`. Letter case counts, while a closing slash or an absent leading one does not.
TEST(PackagedFilesTest, FindsTheFileForEachPathByTheLookupRule) {
    const struct {
        std::string_view path;
        std::string_view key;
    } cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index", "/index.html"},
        {"/index/", "/index.html"},
        {"/launcher.js", "/launcher.js"},
        {"/launcher.js/", "/launcher.js"},
        {"/about", "/about.html"},
        {"/help", "/help/index.html"},
        {"/help/", "/help/index.html"},
        {"/icon-corvena.png", "/icon-corvena.png"},
        // No such file: the start page.
        {"/missing", "/index.html"},
        {"/Launcher.js", "/index.html"},
        {"/launcher", "/index.html"},
        {"/../index.html", "/index.html"},
        {"launcher.js", "/launcher.js"},
    };
    for (const auto& c : cases) {
        const auto* file = find_packaged_file(kFiles, c.path);
        // A null result ends the test before the next line reads through it; a wrong key only
        // fails its own row.
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_EQ(file->key, c.key) << c.path;
    }
}

// The fallback is itself an entry of the table, so without `/index.html` an unmatched path gives
// null. Comparing addresses shows that the result points into the caller's array.
TEST(PackagedFilesTest, FindsNothingWithoutAStartPage) {
    const std::array<PackagedFile, 1> files{{{"/launcher.js", bytes("script")}}};
    EXPECT_EQ(find_packaged_file(files, "/launcher.js"), &files[0]);
    EXPECT_EQ(find_packaged_file(files, "/"), nullptr);
    EXPECT_EQ(find_packaged_file({}, "/index.html"), nullptr);
}

// Only the last extension of the last segment counts, in either letter case: `/archive.tar.gz` is
// judged by `.gz`, and the dot in `/folder.css/file` belongs to a folder.
TEST(PackagedFilesTest, NamesContentTypesByExtension) {
    const struct {
        std::string_view key, type;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/launcher.js", "text/javascript; charset=utf-8"},
        {"/launcher.css", "text/css; charset=utf-8"},
        {"/icon-corvena.png", "image/png"},
        {"/ICON.PNG", "image/png"},
        {"/logo.svg", "image/svg+xml"},
        {"/data.json", "application/json"},
        {"/archive.tar.gz", "application/octet-stream"},
        {"/README", "application/octet-stream"},
        {"/folder.css/file", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

// Scheme and host must match whole, though in either letter case; a port or user name makes it
// another origin. Query and fragment are cut off, and an empty path becomes `/`. `%2D` is decoded
// to `-`, but the incomplete `%2` stays as written.
TEST(PackagedOriginTest, TakesThePathOnlyFromAddressesAtThePackagedOrigin) {
    const struct {
        std::string_view address;
        std::optional<std::string> path;
    } cases[] = {
        {"desk://app", "/"},
        {"desk://app/", "/"},
        {"desk://app/index.html", "/index.html"},
        {"desk://app/index.html?setup=1#x", "/index.html"},
        {"desk://app?setup=1", "/"},
        {"DESK://APP/launcher.js", "/launcher.js"},
        {"desk://app/icon%2Dcorvena.png", "/icon-corvena.png"},
        {"desk://app/a%2", "/a%2"},
        {"desk://app.example/index.html", std::nullopt},
        {"desk://ap/index.html", std::nullopt},
        {"desk://app:80/index.html", std::nullopt},
        {"desk://user@app/index.html", std::nullopt},
        {"deskx://app/index.html", std::nullopt},
        {"http://app/index.html", std::nullopt},
        {"desk:app/index.html", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packaged_path(c.address, {"desk", "app"}), c.path) << c.address;
    }
}

// Port 80 is the default of http, so naming it keeps the origin the same, while 8080 makes
// another. Dot segments are resolved: `/a/../icon-corvena.png` gives `/icon-corvena.png`.
TEST(PackagedOriginTest, WorksTheSameForAPlainHttpOrigin) {
    const PackagedOrigin http{"http", "corvena.localhost"};
    EXPECT_EQ(http.origin(), "http://corvena.localhost");
    EXPECT_EQ(http.root(), "http://corvena.localhost/");
    const struct {
        std::string_view address;
        std::optional<std::string> path;
    } cases[] = {
        {"http://corvena.localhost", "/"},
        {"http://CORVENA.localhost/index.html?x#y", "/index.html"},
        {"http://corvena.localhost:80/launcher.css", "/launcher.css"},
        {"http://corvena.localhost/a/../icon-corvena.png", "/icon-corvena.png"},
        {"http://corvena.localhost:8080/index.html", std::nullopt},
        {"https://corvena.localhost/index.html", std::nullopt},
        {"http://corvena.localhost.evil.test/index.html", std::nullopt},
        {"http://user:pw@corvena.localhost/index.html", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(packaged_path(c.address, http), c.path) << c.address;
}

TEST(PackagedResponseTest, ServesFilesAndRefusesToBeFramed) {
    const auto files = std::span(kFiles);
    const auto header = [](const PackagedResponse& response, std::string_view name) {
        for (const auto& [key, value] : response.headers) {
            if (key == name) return std::string(value);
        }
        // Gives an absent header a value that no case expects, so the comparison fails with a
        // readable text.
        return std::string("(none)");
    };
    const struct {
        std::string_view address;
        int status;
        std::string_view type;
    } cases[] = {
        {"desk://app/", 200, "text/html; charset=utf-8"},
        {"desk://app/launcher.js", 200, "text/javascript; charset=utf-8"},
        {"desk://app/no-such-file", 200, "text/html; charset=utf-8"},
        {"desk://other/index.html", 404, "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // An unknown path at the origin still gets the start page with 200; another origin gets
        // 404, and that answer carries the framing headers and a body too.
        const auto response = packaged_response(files, c.address, {"desk", "app"});
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.content_type, c.type);
        EXPECT_EQ(header(response, "Content-Type"), c.type);
        EXPECT_EQ(header(response, "X-Frame-Options"), "DENY");
        EXPECT_EQ(header(response, "Content-Security-Policy"), "frame-ancestors 'none'");
        EXPECT_FALSE(response.bytes.empty());
    }
}

TEST(PackagedOriginTest, LoadsPackagedPagesOnlyAsTheTopLevelDocument) {
    const PackagedOrigin packaged{"desk", "app"};
    EXPECT_TRUE(may_load_document("desk://app/index.html?setup=1", true, packaged));
    EXPECT_FALSE(may_load_document("desk://app/index.html?setup=1", false, packaged));
    EXPECT_FALSE(may_load_document("DESK://APP/", false, packaged));
    EXPECT_TRUE(may_load_document("http://school.test/", false, packaged));
    EXPECT_TRUE(may_load_document("desk://app.evil.test/", false, packaged));
}

}  // namespace
}  // namespace corvena::shell
