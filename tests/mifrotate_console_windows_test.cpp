// Ctrl+C and Ctrl+Break through the console to a running mifrotate.exe, as
// a user at a command prompt sends them: a run started with Ctrl+C ignored
// (`start /b`, a new process group) goes on to a whole pair and exit 0; one
// that was not stops cleanly, with the old outputs and no temporary file.
//
// The run is held at a known point: this test holds the lock of the output
// folder, so that mifrotate waits for it with its inputs open and nothing
// written; the event comes then, and the lock goes after it.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/windows/console_events.h"
#include "program_start_windows.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kEndedByControlC = 0xC000013A;
constexpr int kPoints = 20000;

std::atomic<int> g_ownControlC{0};

BOOL WINAPI CountOwnControlC(DWORD event) {
    if (event == CTRL_C_EVENT) g_ownControlC.fetch_add(1);
    return TRUE;  // this test goes on
}

// A console of this test's own, shared with the programs it starts, so that
// Ctrl+C can be sent to them; hidden where the system would show it.
bool OwnConsole() {
    static const bool made = [] {
        FreeConsole();
        if (!AllocConsole()) return false;
        if (HWND window = GetConsoleWindow()) ShowWindow(window, SW_HIDE);
        return SetConsoleCtrlHandler(CountOwnControlC, TRUE) != 0;
    }();
    return made;
}

// True once another program has `file` open.
bool OpenElsewhere(const fs::path& file) {
    const HANDLE handle = CreateFileW(file.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

class MifrotateConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OwnConsole()) GTEST_SKIP() << "no console could be made for the programs this test starts";
        m_folder = fs::path(::testing::TempDir()) / ("helmert_console_" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        std::string mif = "Version 300\r\nColumns 1\r\n  id Integer\r\nData\r\n", mid;
        for (int i = 0; i < kPoints; ++i) {
            mif += "Point " + std::to_string(i) + " " + std::to_string(2 * i) + "\r\n";
            mid += std::to_string(i) + "\r\n";
        }
        WriteFile(m_folder / "slow.MIF", mif);
        WriteFile(m_folder / "slow.MID", mid);
        WriteFile(m_folder / "out.MIF", "old map\r\n");
        WriteFile(m_folder / "out.MID", "old rows\r\n");
    }

    void TearDown() override {
        if (!m_folder.empty()) fs::remove_all(m_folder);
    }

    struct Run {
        DWORD status = 0;
        std::string stderrText;
    };

    // Starts mifrotate on slow → out with Ctrl+C ignored or not, waits until
    // it waits for the folder, sends `send` (given the process id) and lets
    // the run go on.
    template <typename Send>
    Run RunAndSend(bool ignoreControlC, DWORD creationFlags, Send send) {
        std::optional<helmert::FolderLock> lock;
        lock.emplace(m_folder.string());
        EXPECT_TRUE(lock->Held());

        // The child inherits whether Ctrl+C is ignored.
        SetConsoleCtrlHandler(nullptr, ignoreControlC ? TRUE : FALSE);
        PROCESS_INFORMATION process =
            StartProgram(MIFROTATE_PATH, {"-x", "0", "-y", "0", "--degrees", "30", "slow", "out"}, m_folder,
                         m_folder / "stdout.txt", m_folder / "stderr.txt", {}, creationFlags);
        SetConsoleCtrlHandler(nullptr, FALSE);
        Run run;
        if (!process.hProcess) {
            ADD_FAILURE() << "mifrotate did not start: " << GetLastError();
            return run;
        }
        // Its inputs open: past its start, waiting for the folder.
        for (int i = 0; i < 6000 && !OpenElsewhere(m_folder / "slow.MID"); ++i) {
            if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
        }
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "mifrotate ended before it waited for the folder";
        send(process.dwProcessId);
        Sleep(500);  // the handlers run on threads of their own
        lock.reset();
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        run.stderrText = ReadFile(m_folder / "stderr.txt");
        return run;
    }

    void ExpectWholePair() {
        const std::string mif = ReadFile(m_folder / "out.MIF");
        size_t points = 0;
        for (size_t at = 0; (at = mif.find("POINT", at)) != std::string::npos; ++at) ++points;
        EXPECT_EQ(points, static_cast<size_t>(kPoints));
        EXPECT_EQ(ReadFile(m_folder / "out.MID"), ReadFile(m_folder / "slow.MID"));
    }

    void ExpectOldPairAndNothingLeft() {
        EXPECT_EQ(ReadFile(m_folder / "out.MIF"), "old map\r\n");
        EXPECT_EQ(ReadFile(m_folder / "out.MID"), "old rows\r\n");
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            EXPECT_NE(entry.path().filename().string().rfind(".helmert-", 0), 0u) << entry.path();
        }
    }

    fs::path m_folder;
};

TEST_F(MifrotateConsoleTest, ControlCStopsARunUnlessItWasStartedIgnored) {
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "started with Ctrl+C ignored" : "started with Ctrl+C heard");
        WriteFile(m_folder / "out.MIF", "old map\r\n");
        WriteFile(m_folder / "out.MID", "old rows\r\n");
        const int before = g_ownControlC.load();
        const Run run = RunAndSend(ignored, 0, [&](DWORD) {
            ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
            // Sent: this test has heard it too.
            for (int i = 0; i < 1000 && g_ownControlC.load() == before; ++i) Sleep(10);
            EXPECT_GT(g_ownControlC.load(), before);
        });
        if (ignored) {
            EXPECT_EQ(run.status, 0u) << run.stderrText;
            ExpectWholePair();
        } else {
            EXPECT_EQ(run.status, kEndedByControlC) << run.stderrText;
            EXPECT_NE(run.stderrText.find("mifrotate: stopped by signal 2"), std::string::npos) << run.stderrText;
            ExpectOldPairAndNothingLeft();
        }
    }
}

// Ctrl+Break cannot be ignored: it stops a run in a process group of its own,
// whose Ctrl+C is ignored.
TEST_F(MifrotateConsoleTest, ControlBreakStopsARunInAGroupOfItsOwn) {
    bool sent = true;
    const Run run = RunAndSend(false, CREATE_NEW_PROCESS_GROUP, [&](DWORD process) {
        sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process) != 0;
    });
    if (!sent) GTEST_SKIP() << "this system sends no Ctrl+Break to a process group (wine)";
    EXPECT_EQ(run.status, kEndedByControlC) << run.stderrText;
    EXPECT_NE(run.stderrText.find("mifrotate: stopped by signal 15"), std::string::npos) << run.stderrText;
    ExpectOldPairAndNothingLeft();
}

// What each event asks: a logoff, which reaches only runs outside the
// session that ends, never stops one.
TEST(ConsoleEvents, ALogoffStopsNoRun) {
    using helmert::StopSignalOfConsoleEvent;
    EXPECT_EQ(StopSignalOfConsoleEvent(CTRL_C_EVENT), SIGINT);
    EXPECT_EQ(StopSignalOfConsoleEvent(CTRL_BREAK_EVENT), SIGTERM);
    EXPECT_EQ(StopSignalOfConsoleEvent(CTRL_CLOSE_EVENT), SIGTERM);
    EXPECT_EQ(StopSignalOfConsoleEvent(CTRL_SHUTDOWN_EVENT), SIGTERM);
    EXPECT_EQ(StopSignalOfConsoleEvent(CTRL_LOGOFF_EVENT), 0);
}

}  // namespace
