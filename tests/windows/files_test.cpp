// The temporary folder, whole-file reads, writes and deletion, and the known folders.
#include "os/files.hpp"
#include "os/app_folders.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "os/win32/known_folders.hpp"
#include "support/windows_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using corvena::testing::EnvironmentOverride;
using corvena::testing::read_file;
using corvena::testing::ScratchFolder;

// Copies by the view's length, so zero bytes inside are kept, while a literal such as "A" gives
// one byte without its terminator.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(TempFolder, IsTheFolderThatTheSystemReportsFromTmp) {
    // GetTempPath2W where the system has it, else GetTempPathW; both read TMP first.
    const ScratchFolder scratch(L"temp");
    // The space and the letters outside ASCII show that the path passes through unharmed. The
    // folder is never created here, and the system reports it all the same, with a backslash
    // added.
    const auto folder = scratch.path() / L"Temp Ordner \u00fc \u5b66";
    const EnvironmentOverride tmp(L"TMP", folder.wstring());
    const auto reported = corvena::os::temp_folder();
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->wstring(), folder.wstring() + L"\\");
}

// Nothing but a regular file within the limit is read, and opening never waits.
TEST(ReadFile, ReadsNothingButARegularFileWithinTheLimit) {
    using corvena::os::kFileTooLarge;
    using corvena::os::kNotARegularFile;
    using corvena::os::kReadFileLimit;
    const ScratchFolder scratch(L"read");
    // The process id keeps test programs that run at the same time from using one another's pipe.
    const std::wstring pipe_name =
        L"\\\\.\\pipe\\corvena-read-test-" + std::to_wstring(::GetCurrentProcessId());
    // The pipe's name exists only while a handle to it is open, so the handle is closed after the
    // loop over the cases.
    const HANDLE pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                           0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const auto over = scratch.path() / "over.json";
    corvena::testing::write_file(over, std::string(kReadFileLimit + 1, 'x'));
    const struct {
        const char* what;
        fs::path path;
        std::string_view error;
    } cases[] = {
        {"a folder", scratch.path(), kNotARegularFile},
        {"a device", L"\\\\.\\NUL", kNotARegularFile},
        {"a named pipe", pipe_name, kNotARegularFile},
        {"a file one byte over the limit", over, kFileTooLarge},
    };
    for (const auto& c : cases) {
        // The error is turned into a std::string so that it compares with the error that read_file
        // returns.
        EXPECT_EQ(corvena::os::read_file(c.path), std::unexpected(std::string(c.error))) << c.what;
    }
    ::CloseHandle(pipe);

    // The limit itself is still allowed: a file of exactly that size is read, and the same file is
    // refused once the limit passed in is one byte lower.
    const std::string most(kReadFileLimit, 'x');
    corvena::testing::write_file(over, most);
    EXPECT_EQ(corvena::os::read_file(over), most);
    EXPECT_EQ(corvena::os::read_file(over, kReadFileLimit - 1),
              std::unexpected(std::string(kFileTooLarge)));
    const auto missing = corvena::os::read_file(scratch.path() / "missing.json");
    ASSERT_FALSE(missing);
    // The folder exists and only the file is missing, which Windows reports as error 2. A missing
    // folder gives error 3, as in the write test below.
    EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();
}

TEST(WriteFile, CreatesOrEmptiesTheFileAndWritesEveryByte) {
    const ScratchFolder scratch(L"write");
    const auto file = scratch.path() / L"corvena-school-server.cer";
    const std::string content("\x30\x82\x01\x00 DER \0 bytes\r\n\x1a", 17);
    ASSERT_TRUE(corvena::os::write_file(file, bytes_of(content)));
    EXPECT_EQ(read_file(file), content);

    // The long content comes first so that bytes left over from it would show after the one-byte
    // write.
    corvena::testing::write_file(file, std::string(5000, 'x'));
    ASSERT_TRUE(corvena::os::write_file(file, bytes_of("A")));
    EXPECT_EQ(read_file(file), "A");
    // Writing no bytes still empties the file and does not delete it.
    ASSERT_TRUE(corvena::os::write_file(file, {}));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(WriteFile, FailuresGiveTheSystemsText) {
    const ScratchFolder scratch(L"write");
    // write_file does not create the missing folder, unlike replace_file, so opening the file
    // fails.
    const auto written =
        corvena::os::write_file(scratch.path() / "missing" / "x.cer", bytes_of("A"));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().ends_with(" (os error 3)")) << written.error();

    const auto removed = corvena::os::remove_file(scratch.path() / "absent.cer");
    ASSERT_FALSE(removed);
    EXPECT_TRUE(removed.error().ends_with(" (os error 2)")) << removed.error();
}

TEST(RemoveFile, DeletesTheFile) {
    const ScratchFolder scratch(L"remove");
    const auto file = scratch.path() / "gone.cer";
    corvena::testing::write_file(file, "x");
    EXPECT_TRUE(corvena::os::remove_file(file));
    EXPECT_FALSE(fs::exists(file));
}

TEST(ReplaceFile, CreatesMissingFoldersAndReplacesTheContentLeavingNothingElse) {
    const ScratchFolder scratch(L"replace");
    const auto file = scratch.path() / "a b" / "c" / ".window-state.json";
    // The first call has to create both folders, one with a space in its name. The second replaces
    // 3000 bytes with 3, so a remainder of the old content would be noticed.
    ASSERT_TRUE(corvena::os::replace_file(file, bytes_of(std::string(3000, 'o'))));
    ASSERT_TRUE(corvena::os::replace_file(file, bytes_of("new")));
    EXPECT_EQ(read_file(file), "new");
    // The folder was made by this test, so a count of one means that no temporary file stayed
    // behind next to the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST(KnownFolders, AreTheUsersLocalAndRoamingApplicationDataFolders) {
    const auto local = corvena::os::local_app_data();
    const auto roaming = corvena::os::roaming_app_data();
    // Both must hold a value before they are dereferenced below, so a failure here ends the test.
    ASSERT_TRUE(local);
    ASSERT_TRUE(roaming);
    EXPECT_TRUE(local->is_absolute() && fs::is_directory(*local))
        << corvena::testing::path_utf8(*local);
    EXPECT_TRUE(roaming->is_absolute() && fs::is_directory(*roaming))
        << corvena::testing::path_utf8(*roaming);
    EXPECT_NE(*local, *roaming);
    const auto folders = corvena::os::app_folders("com.example.id");
    ASSERT_TRUE(folders);
    // Data and cache share one folder under the local application data, while the configuration
    // goes under the roaming one. The id is used unchanged as the folder's name.
    EXPECT_EQ(folders->data, *local / "com.example.id");
    EXPECT_EQ(folders->cache, *local / "com.example.id");
    EXPECT_EQ(folders->config, *roaming / "com.example.id");
}

}  // namespace
