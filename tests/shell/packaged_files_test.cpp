#include "shell/packaged_files.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "shell/packaged_origin.hpp"

namespace corvena::shell {
namespace {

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
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_EQ(file->key, c.key) << c.path;
    }
}

TEST(PackagedFilesTest, FindsNothingWithoutAStartPage) {
    const std::array<PackagedFile, 1> files{{{"/launcher.js", bytes("script")}}};
    EXPECT_EQ(find_packaged_file(files, "/launcher.js"), &files[0]);
    EXPECT_EQ(find_packaged_file(files, "/"), nullptr);
    EXPECT_EQ(find_packaged_file({}, "/index.html"), nullptr);
}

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
    for (const auto& c : cases) EXPECT_EQ(packaged_path(c.address), c.path) << c.address;
}

}  // namespace
}  // namespace corvena::shell
