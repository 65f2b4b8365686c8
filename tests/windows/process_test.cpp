// Starting programs by bare name: where they are looked for, what they receive, their exit codes.
#include "os/process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/windows_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using corvena::testing::EnvironmentOverride;
using corvena::testing::logged_calls;
using corvena::testing::ScratchFolder;

// The stand-in programs log into a scratch folder of this test.
class Process : public ::testing::Test {
  protected:
    // Tests copy this program under other names to place a recognisable executable in a folder of
    // their choice.
    fs::path fake() const {
        return corvena::testing::executable_folder() / "corvena-fake-tool.exe";
    }
    fs::path log() const { return scratch_.path() / "calls.jsonl"; }
    std::vector<nlohmann::json> calls() const { return logged_calls(log()); }

    // Comes before log_ because the initialiser of log_ needs the folder's path.
    ScratchFolder scratch_{L"process"};
    EnvironmentOverride log_{L"CORVENA_FAKE_LOG", log().wstring()};
};

TEST_F(Process, FindsTheProgramBesideTheExecutableBeforeTheSystemsAndPassesEveryArgumentWhole) {
    // Wine has an explorer.exe of its own in the Windows folder; the one beside us comes first.
    const std::vector<std::string> args = {
        "https://192.168.1.10/", "two words", "",          "say \"hi\"",
        "C:\\Temp Folder\\",     "a\\\\\"b",  "tab\there", "Grüße ☃ 学校",
    };
    EXPECT_EQ(corvena::os::run_and_wait("explorer", args), 0);
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["args"], nlohmann::json(args));
    EXPECT_TRUE(
        fs::equivalent(corvena::testing::path_from_utf8(logged[0]["program"].get<std::string>()),
                       corvena::testing::executable_folder() / "explorer.exe"));
}

TEST_F(Process, GivesTheExitCodeWhateverItIs) {
    // The last code does not fit a positive int: 0xC0000005 is 3221225477 and comes back as
    // -1073741819. A negative result is therefore an exit code and not a failure to start, which
    // is reported as an error.
    for (const unsigned long code : {0ul, 1ul, 2ul, 255ul, 0xC000'0005ul}) {
        const EnvironmentOverride exit_code(L"CORVENA_FAKE_EXIT", std::to_wstring(code));
        EXPECT_EQ(corvena::os::run_and_wait("certutil", {}), static_cast<int>(code)) << code;
    }
    EXPECT_EQ(calls().size(), 5u);
}

TEST_F(Process, LooksInPathAfterTheSystemFoldersButNeverInTheCurrentFolder) {
    const auto path_dir = scratch_.path() / "search path";
    const auto current_dir = scratch_.path() / "current";
    fs::create_directories(path_dir);
    fs::create_directories(current_dir);
    fs::copy_file(fake(), path_dir / "corvena-on-path.exe");
    fs::copy_file(fake(), path_dir / "hostname.exe");  // also in the system folder
    fs::copy_file(fake(), current_dir / "corvena-in-current.exe");
    // The list holds a folder that need not exist and an empty entry before the real one. Neither
    // may end the search, and the empty entry must not be taken for the current folder.
    const EnvironmentOverride path(L"PATH", L"C:\\nowhere;;" + path_dir.wstring());
    // The current folder belongs to the whole process and is put back below. The checks in between
    // are EXPECTs, which do not leave the test, so the restore is reached even when one fails.
    // Windows also cannot remove a folder that is some process's current one.
    const auto saved_current = fs::current_path();
    fs::current_path(current_dir);

    const EnvironmentOverride exit_code(L"CORVENA_FAKE_EXIT", L"42");
    EXPECT_EQ(corvena::os::run_and_wait("corvena-on-path", {}), 42);
    // The copy in PATH would exit with 42, so 0 proves that the system folder was searched first.
    EXPECT_EQ(corvena::os::run_and_wait("hostname", {}), 0);  // the system's, not ours
    EXPECT_EQ(corvena::os::run_and_wait("corvena-in-current", {}),
              std::unexpected(std::string(corvena::os::kProgramNotFound)));
    EXPECT_EQ(corvena::os::start_detached("corvena-in-current", {}),
              std::unexpected(std::string(corvena::os::kProgramNotFound)));
    fs::current_path(saved_current);
    // Only the program found through PATH logs: the system's hostname knows nothing of the log,
    // and the other name was never started.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_TRUE(
        fs::equivalent(corvena::testing::path_from_utf8(calls()[0]["program"].get<std::string>()),
                       path_dir / "corvena-on-path.exe"));
}

TEST_F(Process, ReportsAMissingOrUnstartableProgram) {
    // An empty name must end as not found too, rather than matching a folder or a bare ".exe".
    for (const char* name : {"corvena-no-such-program", ""}) {
        EXPECT_EQ(corvena::os::run_and_wait(name, {}),
                  std::unexpected(std::string(corvena::os::kProgramNotFound)))
            << name;
        EXPECT_EQ(corvena::os::start_detached(name, {}),
                  std::unexpected(std::string(corvena::os::kProgramNotFound)))
            << name;
    }
    const auto path_dir = scratch_.path() / "bin";
    fs::create_directories(path_dir);
    // The search finds this file, but Windows cannot load it. That gives the system's error 193,
    // distinct from the text for a program not found.
    corvena::testing::write_file(path_dir / "corvena-broken.exe", "MZ not a program");
    const EnvironmentOverride path(L"PATH", path_dir.wstring());
    const auto started = corvena::os::start_detached("corvena-broken", {});
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().ends_with(" (os error 193)")) << started.error();
    const auto ran = corvena::os::run_and_wait("corvena-broken", {});
    ASSERT_FALSE(ran);
    // Both ways of starting must report the same failure with the same text.
    EXPECT_EQ(ran.error(), started.error());
}

// A handle that this process made inheritable stays here all the same.
TEST_F(Process, TheProgramInheritsNoHandle) {
    // The third member makes the handle inheritable; without it no child could receive the handle
    // and the test would prove nothing.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE held = ::CreateFileW((scratch_.path() / "held.txt").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const EnvironmentOverride handle(L"CORVENA_FAKE_HANDLE",
                                     std::to_wstring(reinterpret_cast<std::uintptr_t>(held)));

    // The stand-in sees the handle when it is inherited.
    std::wstring command_line = L"\"" + fake().wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION control{};
    ASSERT_TRUE(::CreateProcessW(fake().c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, nullptr, &startup, &control));
    ::WaitForSingleObject(control.hProcess, INFINITE);
    ::CloseHandle(control.hThread);
    ::CloseHandle(control.hProcess);

    EXPECT_EQ(corvena::os::run_and_wait("corvena-fake-tool", {}), 0);
    EXPECT_TRUE(corvena::os::start_detached("corvena-fake-tool", {}));
    // The order of the lines is fixed: the control run and run_and_wait have each ended before the
    // next program starts, so the detached one comes third.
    ASSERT_TRUE(corvena::testing::eventually([&] { return calls().size() == 3; }));
    ::CloseHandle(held);
    const auto logged = calls();
    EXPECT_TRUE(logged[0]["handle"].get<std::string>().ends_with("held.txt")) << logged[0];
    // The number may by chance name some other object in the child, so only the file's name is
    // ruled out, not every answer.
    EXPECT_EQ(logged[1]["handle"].get<std::string>().find("held.txt"), std::string::npos)
        << logged[1];
    EXPECT_EQ(logged[2]["handle"].get<std::string>().find("held.txt"), std::string::npos)
        << logged[2];
}

TEST_F(Process, StartsDetachedWithoutWaitingForTheProgram) {
    const EnvironmentOverride delay(L"CORVENA_FAKE_DELAY_MS", L"1500");
    const auto before = std::chrono::steady_clock::now();
    const std::string args[] = {"https://example.org/"};
    EXPECT_TRUE(corvena::os::start_detached("corvena-fake-tool", args));
    // A start that waited for the program would take at least the 1500 ms of its delay.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    EXPECT_TRUE(calls().empty());
    ASSERT_TRUE(corvena::testing::eventually([&] { return !calls().empty(); }));
    EXPECT_EQ(calls()[0]["args"], nlohmann::json(args));
}

}  // namespace
