// The output pair on every system: Japanese folder and file names, a step of
// the commit that fails, and a run killed at each step whose leftovers the
// next run finishes or undoes. (Kills at random moments, signals and file
// modes are checked on POSIX in mif_conversion_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8_path.h"
#include "child_process.h"
#include "files/mif_conversion.h"
#include "files/output_files.h"
#include "platform/file_io.h"
#include "platform/replacement_file.h"
#include "test_files.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

// A system error number that no system turns into words of its own.
constexpr int kInjectedError = 1117;
// The exit status of a run killed on purpose.
constexpr int kKilled = 86;

RotationParameters Parameters(const char* degrees) {
    RotationParameters parameters;
    ReadParameters(parameters, "0", "0", degrees, "0", "0", '.');
    return parameters;
}

// A map in 測量/ (a survey folder) that replaces an earlier output "out" of
// another map there.
class OutputPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A child works in the folder of the test that started it.
        const char* parent = std::getenv("HELMERT_TEST_FOLDER_OF");
        const std::string test = parent ? parent : ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = fs::path(::testing::TempDir()) / ("helmert_pair_" + test) / u8"測量";
        if (parent) return;
        fs::remove_all(m_folder.parent_path());
        fs::create_directories(m_folder);
        for (int i = 0; i < 3000; ++i) {
            const std::string x = std::to_string(i);
            m_input.mif += "Pline 2\n" + x + " 1\n" + x + " 2\n";
            m_input.mid += x + ",\"新\"\r\n";
        }
        WriteFile(m_folder / u8"地図.MIF", m_input.mif);
        WriteFile(m_folder / u8"地図.MID", m_input.mid);
        ConvertMifMid(Parameters("30"), Path(u8"地図"), Path(u8"expected"));
        m_new = {ReadFile(m_folder / u8"expected.MIF"), ReadFile(m_folder / u8"expected.MID")};
        fs::remove(m_folder / u8"expected.MIF");
        fs::remove(m_folder / u8"expected.MID");
    }
    void TearDown() override {
        SetCommitStepHook({});
        if (!std::getenv("HELMERT_TEST_FOLDER_OF")) fs::remove_all(m_folder.parent_path());
    }

    std::string Path(const char8_t* name) const { return Utf8Name(m_folder / name); }

    std::string Convert() {
        try {
            ConvertMifMid(Parameters("30"), Path(u8"地図"), Path(u8"回転"));
        } catch (const Error& error) {
            return error.what();
        }
        return "";
    }

    void WriteOldOutput() {
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (Utf8Name(entry.path().filename()).starts_with(".helmert-")) fs::remove(entry.path());
        }
        WriteFile(m_folder / u8"回転.MIF", m_old.mif);
        WriteFile(m_folder / u8"回転.MID", m_old.mid);
    }

    // The names in the folder, sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(Utf8Name(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    // "old" or "new" for a whole pair of one map with nothing else beside the
    // inputs; otherwise what the folder holds.
    std::string State() const {
        const std::vector<std::string> pairOnly = {"回転.MID", "回転.MIF", "地図.MID", "地図.MIF"};
        const std::vector<std::string> names = Listing();
        if (names == pairOnly) {
            const std::string mif = ReadFile(m_folder / u8"回転.MIF"), mid = ReadFile(m_folder / u8"回転.MID");
            if (mif == m_old.mif && mid == m_old.mid) return "old";
            if (mif == m_new.mif && mid == m_new.mid) return "new";
        }
        std::string found;
        for (const std::string& name : names) found += name + " ";
        return found;
    }

    bool InputsUnchanged() const {
        return ReadFile(m_folder / u8"地図.MIF") == m_input.mif && ReadFile(m_folder / u8"地図.MID") == m_input.mid;
    }

    fs::path m_folder;
    struct {
        std::string mif, mid;
    } m_input, m_new;
    const decltype(m_input) m_old = {"POINT 1 2\r\n", "1,\"旧\"\r\n"};
};

TEST_F(OutputPairTest, JapaneseFolderAndFileNamesAreReadAndWritten) {
    EXPECT_EQ(Convert(), "");
    EXPECT_EQ(State(), "new");
    // Over an earlier output, and again over its own.
    WriteOldOutput();
    EXPECT_EQ(Convert(), "");
    EXPECT_EQ(State(), "new");
    EXPECT_EQ(Convert(), "");
    EXPECT_EQ(State(), "new");
    EXPECT_TRUE(InputsUnchanged());
}

// A single file (a settings file, a preview) replaces its target in one
// rename, or, dropped before that, leaves the target and nothing else.
TEST_F(OutputPairTest, ASingleFileReplacesItsTargetWhole) {
    const std::string target = Path(u8"設定.ini");
    WriteFile(m_folder / u8"設定.ini", "old\r\n");
    {
        ReplacementFile file(target);
        file.Write("dropped\r\n", 9);
    }
    EXPECT_EQ(ReadFile(m_folder / u8"設定.ini"), "old\r\n");
    ReplacementFile file(target);
    file.Write("new\r\n", 5);
    file.Commit();
    EXPECT_EQ(ReadFile(m_folder / u8"設定.ini"), "new\r\n");
    file.Discard();
    EXPECT_EQ(Listing(), (std::vector<std::string>{"地図.MID", "地図.MIF", "設定.ini"}));
}

// A step that fails puts back what was moved: the old pair stays exactly as
// it was, nothing of the run is left, and the run fails with the step's
// message.
TEST_F(OutputPairTest, AFailingStepPutsTheOldPairBack) {
    for (const CommitStep failing : {CommitStep::kWriteJournal, CommitStep::kMoveMifAside, CommitStep::kMoveMidAside,
                                     CommitStep::kPlaceMid, CommitStep::kPlaceMif}) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(failing)));
        WriteOldOutput();
        SetCommitStepHook([&](CommitStep step) { return step == failing ? kInjectedError : 0; });
        const std::string message = IoErrorMessage(kInjectedError, Path(u8"回転.MIF"));
        EXPECT_EQ(message, "I/O エラー (1117)");
        EXPECT_EQ(Convert(), message);
        EXPECT_EQ(State(), "old");
        // An old output without a .MID stays without one.
        fs::remove(m_folder / u8"回転.MID");
        EXPECT_EQ(Convert(), message);
        EXPECT_EQ(Listing(), (std::vector<std::string>{"回転.MIF", "地図.MID", "地図.MIF"}));
        EXPECT_EQ(ReadFile(m_folder / u8"回転.MIF"), m_old.mif);
        SetCommitStepHook({});
    }
    EXPECT_TRUE(InputsUnchanged());
}

// The child of the next test: converts in the folder it is given and ends
// at once, as a killed program ends, before the step it is given.
TEST_F(OutputPairTest, ChildKilledBeforeAStep) {
    const char* step = std::getenv("HELMERT_TEST_KILL_STEP");
    if (!step) GTEST_SKIP() << "run by AKillAtEachStepIsCleanedUpByTheNextRun";
    const int killStep = std::atoi(step);
    SetCommitStepHook([&](CommitStep current) {
        if (static_cast<int>(current) == killStep) std::_Exit(kKilled);
        return 0;
    });
    Convert();
}

// Killed before each step of putting the pair in place, a run leaves what the
// next run in the folder finishes or undoes: after it, a whole new pair and
// no file of the dead run, and one line that says what was cleaned up.
TEST_F(OutputPairTest, AKillAtEachStepIsCleanedUpByTheNextRun) {
    const struct {
        CommitStep step;
        const char* note;  // a part of the next run's line; empty: none
    } cases[] = {
        {CommitStep::kWriteJournal, "一時ファイル 2 個を削除しました"},
        {CommitStep::kMoveMifAside, "を元に戻しました"},
        {CommitStep::kMoveMidAside, "を元に戻しました"},
        {CommitStep::kPlaceMid, "を元に戻しました"},
        {CommitStep::kPlaceMif, "を元に戻しました"},
        {CommitStep::kRemoveOld, "の置き換えを完了しました"},
        {CommitStep::kFreeOld, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)));
        WriteOldOutput();
        EXPECT_EQ(RunTestInChild("OutputPairTest.ChildKilledBeforeAStep",
                                 {{"HELMERT_TEST_FOLDER_OF", "AKillAtEachStepIsCleanedUpByTheNextRun"},
                                  {"HELMERT_TEST_KILL_STEP", std::to_string(static_cast<int>(c.step))}}),
                  kKilled);
        EXPECT_TRUE(InputsUnchanged());
        ForgetCleanedFolders();
        const ConversionStats stats = ConvertMifMid(Parameters("30"), Path(u8"地図"), Path(u8"回転"));
        EXPECT_EQ(State(), "new");
        std::string notes;
        for (const std::string& warning : stats.warnings) notes += warning + "\n";
        if (*c.note == '\0') {
            EXPECT_EQ(notes, "");
        } else {
            EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        }
    }
}

}  // namespace
}  // namespace helmert
