// The Windows executable: its resources as Windows reads them. Its start-up is tested with the
// window backend (tests/shell/webview2).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "product/app_identity.hpp"
#include "product/product.hpp"
#include "support/windows_test_support.hpp"

namespace {

// Converted to wide characters once, for the loader and the version calls alike.
const std::wstring kApp = corvena::testing::path_from_utf8(CORVENA_WINDOWS_APP).wstring();

// The executable, loaded for its resources only.
class AppResources : public ::testing::Test {
  protected:
    // The module is loaded by the member's initialiser, before SetUp runs. A fatal failure here
    // skips the test body but not TearDown, which is why that checks for null.
    void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot load " << CORVENA_WINDOWS_APP; }
    void TearDown() override {
        if (module_) ::FreeLibrary(module_);
    }

    // `type` by number: the RT_* macros follow the build's ANSI or wide setting.
    std::string resource(const wchar_t* type, const wchar_t* name) const {
        // FindResourceW takes the name before the type, the reverse of this method's order. A
        // resource that is not found gives an empty string, which the callers' checks then report.
        const HRSRC found = ::FindResourceW(module_, name, type);
        if (!found) return {};
        const HGLOBAL loaded = ::LoadResource(module_, found);
        // The pointer leads into the loaded module and needs no release of its own. The bytes are
        // copied, so the result does not depend on the module staying loaded.
        const auto* data = static_cast<const char*>(::LockResource(loaded));
        return data ? std::string(data, ::SizeofResource(module_, found)) : std::string();
    }

    // Loaded as data, the executable is mapped without running any of its code.
    HMODULE module_ = ::LoadLibraryExW(kApp.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
};

// Reads four bytes, most significant first, as PNG stores its numbers: 00 00 01 00 gives 256. The
// caller makes sure that `at` + 4 is within the string. Without the cast to unsigned char, a byte
// from 0x80 up could be sign-extended and overwrite the higher bits.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

#pragma pack(push, 2)
// Must match the stored layout byte for byte. Packed to 2 it takes 14 bytes; with default
// alignment it would be padded to 16, and every entry after the first would be read from the wrong
// place.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(AppResources, IconGroup32512HoldsSixSquarePngImages) {
    const std::string group = resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(32512));
    ASSERT_GE(group.size(), 6u);
    // The count is the third 16-bit field of the 6-byte header, low byte first. Six images make a
    // group of 6 + 6 * 14 = 90 bytes.
    const auto count = static_cast<std::size_t>(static_cast<unsigned char>(group[4]) |
                                                static_cast<unsigned char>(group[5]) << 8);
    ASSERT_EQ(group.size(), 6 + count * sizeof(GroupIconEntry));
    std::vector<std::uint32_t> sizes;
    for (std::size_t i = 0; i < count; ++i) {
        GroupIconEntry entry;
        // Copied out because an entry within the string need not be aligned for its type.
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        const std::string image = resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(entry.id));
        ASSERT_EQ(image.size(), entry.bytes);
        // The PNG signature takes 8 bytes, the first chunk's length and type 8 more, then width
        // and height 4 each, so the reads at 16 and 20 stay inside.
        ASSERT_GE(image.size(), 24u);
        EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
        const auto width = big_endian(image, 16);
        EXPECT_EQ(big_endian(image, 20), width);
        // One byte cannot hold 256, so the icon format writes 0 for it.
        EXPECT_EQ(entry.width, width == 256 ? 0 : width);
        sizes.push_back(width);
    }
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 256}));
}

TEST_F(AppResources, VersionRecordIsLanguageNeutralUnicodeWithTheProductsValues) {
    const DWORD size = ::GetFileVersionInfoSizeW(kApp.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(kApp.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueW gives a pointer into `info`, so the buffer must outlive `fixed` and the texts
    // below, and nothing is freed.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the first part of the version and the low word the second, so this and the
    // zero below mean 1.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x0001'0000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x0001'0000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::map<std::wstring, std::string_view> strings = {
        {L"CompanyName", corvena::MAKER_NAME},     {L"FileDescription", corvena::PRODUCT.name},
        {L"FileVersion", corvena::APP_VERSION},    {L"ProductName", corvena::PRODUCT.name},
        {L"ProductVersion", corvena::APP_VERSION},
    };
    for (const auto& [key, value] : strings) {
        wchar_t* text = nullptr;
        // The block name is the language, 0000 for neutral, followed by the code page in hex: 04b0
        // is 1200, Unicode.
        const std::wstring path = L"\\StringFileInfo\\000004b0\\" + key;
        ASSERT_TRUE(
            ::VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            << corvena::testing::utf8(key);
        EXPECT_EQ(corvena::testing::utf8(text), value) << corvena::testing::utf8(key);
    }
}

TEST_F(AppResources, ManifestDependsOnCommonControlsSix) {
    const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos)
        << manifest;
    // The first and the last match are at the same place, so there is no second dependency.
    EXPECT_EQ(manifest.find("<dependency>"), manifest.rfind("<dependency>"));
}

}  // namespace
