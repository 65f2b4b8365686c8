// What the desktop sees of the app: its desktop entry and its icons.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "product/app_identity.hpp"
#include "product/product.hpp"

namespace corvena {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> desktop_entry(const fs::path& file) {
    std::map<std::string, std::string> entry;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) entry[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entry;
}

// Width and height from a PNG file's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto word = [&](int at) {
        return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
               std::uint32_t{header[at + 2]} << 8 | header[at + 3];
    };
    if (std::string(reinterpret_cast<char*>(header) + 12, 4) != "IHDR") return {0, 0};
    return {word(16), word(20)};
}

TEST(DesktopIntegrationTest, EntryIsNamedAfterTheApplication) {
    const auto file =
        fs::path(CORVENA_BINARY_DIR) / "packaging" / (std::string(APP_IDENTIFIER) + ".desktop");
    ASSERT_TRUE(fs::exists(file)) << file;
    auto entry = desktop_entry(file);
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Name"], PRODUCT.name);
    EXPECT_EQ(entry["Exec"], "corvena");
    EXPECT_EQ(entry["Icon"], APP_IDENTIFIER);
    EXPECT_EQ(entry["StartupWMClass"], APP_IDENTIFIER);
    EXPECT_EQ(entry["Terminal"], "false");
}

TEST(DesktopIntegrationTest, IconsHaveTheSizesTheirNamesSay) {
    const fs::path folder = fs::path(CORVENA_SOURCE_DIR) / "icons" / std::string(PRODUCT.key);
    const std::pair<const char*, std::uint32_t> icons[] = {
        {"16x16.png", 16},       {"24x24.png", 24},    {"32x32.png", 32},
        {"48x48.png", 48},       {"64x64.png", 64},    {"128x128.png", 128},
        {"128x128@2x.png", 256}, {"256x256.png", 256}, {"512x512.png", 512},
    };
    for (const auto& [name, size] : icons) {
        EXPECT_EQ(png_size(folder / name), std::pair(size, size)) << name;
    }
    EXPECT_TRUE(fs::exists(folder / "icon.ico"));
}

}  // namespace
}  // namespace corvena
