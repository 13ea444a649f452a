// Runs the mifrotate executable as a script would and checks its exit
// status, its stderr and the files it writes.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string stderrText;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class MifrotateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::path(::testing::TempDir()) / ("mifrotate_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        std::ofstream(m_folder / "in.MIF", std::ios::binary) << "Point 2100 1000\n";
        std::ofstream(m_folder / "in.MID", std::ios::binary) << "1,\"a\"\n";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Runs mifrotate in the test folder with `arguments` (a shell word list),
    // without a display and in the C locale.
    Result Run(const std::string& arguments) {
        const std::string command = "cd '" + m_folder.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 '" +
                                    MIFROTATE_PATH + "' " + arguments + " 2>stderr.txt";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(m_folder / "stderr.txt")};
    }

    fs::path m_folder;
};

TEST_F(MifrotateTest, ExitStatusAndMessages) {
    struct Case {
        const char* arguments;
        int status;
        const char* stderrText;  // exact, or nullptr for "anything"
        bool writesOutput;
    };
    const Case cases[] = {
        {"--centre-x 1000 --centre-y 2000 --degrees 30 in out", 0, "", true},
        {"--centre-x=1000 --centre-y=2000 --degrees=30 in.MIF out.MID", 0, "", true},
        {"--degrees 5x in out", 1, "'5x' は整数ではありません\n", false},
        {"--centre-x abc in out", 1, "'abc' は浮動小数点数ではありません\n", false},
        {"--seconds '' in out", 1, "'' は浮動小数点数ではありません\n", false},
        {"missing out", 1, "ファイルが見つかりません\n", false},
        {"in in", 1, "I/O エラー (32)\n", false},
        {"--frobnicate 1 in out", 2, nullptr, false},
        {"in", 2, nullptr, false},
        {"--degrees", 2, nullptr, false},
        {"a b c", 2, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove(m_folder / "out.MIF");
        fs::remove(m_folder / "out.MID");
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        if (c.stderrText) {
            EXPECT_EQ(result.stderrText, c.stderrText);
        }
        if (c.status == 2) {
            EXPECT_NE(result.stderrText.find("usage: mifrotate"), std::string::npos);
        }
        EXPECT_EQ(fs::exists(m_folder / "out.MIF"), c.writesOutput);
        if (c.writesOutput) {
            EXPECT_EQ(ReadFile(m_folder / "out.MIF"), "POINT     2086.603     1050.000\r\n");
            EXPECT_EQ(ReadFile(m_folder / "out.MID"), "1,\"a\"\n");
        }
    }
    EXPECT_EQ(ReadFile(m_folder / "in.MIF"), "Point 2100 1000\n");
}

TEST_F(MifrotateTest, NegativeValuesAreValuesNotOptions) {
    const Result result = Run("--centre-x -1000 --centre-y -2000 --degrees -90 --minutes -0 in out");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(fs::exists(m_folder / "out.MIF"));
}

}  // namespace
