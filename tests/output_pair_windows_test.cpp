// The output pair where other programs hold files open without letting them
// be renamed, as Windows programs do: the user is told in plain words, before
// anything is written, and the old pair stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "base/utf8_path.h"
#include "files/mif_conversion.h"
#include "test_files.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

TEST(OutputPairWindows, AnOutputOpenInAnotherProgramIsNamedInPlainWords) {
    const fs::path folder = fs::path(::testing::TempDir()) / "helmert_sharing" / u8"測量";
    fs::remove_all(folder.parent_path());
    fs::create_directories(folder);
    WriteFile(folder / u8"地図.MIF", "Point 1 2\n");
    WriteFile(folder / u8"地図.MID", "1\r\n");
    RotationParameters parameters;
    ReadParameters(parameters, "0", "0", "30", "0", "0", '.');
    for (const char8_t* held : {u8"回転.MIF", u8"回転.MID"}) {
        SCOPED_TRACE(Utf8Name(held));
        WriteFile(folder / u8"回転.MIF", "old\r\n");
        WriteFile(folder / u8"回転.MID", "old\r\n");
        // The C library opens files for reading and writing by others, not
        // for renaming, as most programs do.
        std::ifstream open(folder / held, std::ios::binary);
        ASSERT_TRUE(open.is_open());
        std::string message;
        try {
            ConvertMifMid(parameters, Utf8Name(folder / u8"地図"), Utf8Name(folder / u8"回転"));
        } catch (const FileError& error) {
            message = error.what();
            EXPECT_EQ(error.file(), Utf8Name(folder / held));
        }
        EXPECT_EQ(message, "ファイルは他のプログラムが使用中です");
        EXPECT_EQ(ReadFile(folder / u8"回転.MIF"), "old\r\n");
        EXPECT_EQ(ReadFile(folder / u8"回転.MID"), "old\r\n");
        size_t names = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++names;
        EXPECT_EQ(names, 4u);
    }
    fs::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace helmert
