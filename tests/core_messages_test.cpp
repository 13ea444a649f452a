// The messages of the core, Japanese, as the command line shows them in
// English: every one is known, with the texts it quotes and the place it
// names kept.

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "core_messages.h"
#include "numbers/number_syntax.h"
#include "transforms/control_point_error.h"

namespace helmert {
namespace {

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

TEST(CoreMessages, EveryControlPointFaultHasItsEnglishWords) {
    for (int fault = static_cast<int>(ControlPointFault::kTooFewFields);
         fault <= static_cast<int>(ControlPointFault::kBadSigma); ++fault) {
        const std::string japanese = ControlPointFaultText(static_cast<ControlPointFault>(fault), {"a,b", "7"});
        SCOPED_TRACE(japanese);
        const std::string english = InUserLanguage(japanese);
        EXPECT_TRUE(IsAscii(english)) << english;
        // The place of a line stays in front.
        EXPECT_EQ(InUserLanguage("points.csv:3: " + japanese), "points.csv:3: " + english);
    }
}

TEST(CoreMessages, MessagesOfTheConversionAndTheirHoles) {
    const struct {
        std::string japanese;
        std::string english;
    } cases[] = {
        {NotAFloatMessage("1,5"), "'1,5' is not a number"},
        {NotAnIntegerMessage("x"), "'x' is not a whole number"},
        {Cancelled().what(), "the conversion was stopped"},
        {"/maps/cp.txt: 不正なファイル名です", "/maps/cp.txt: invalid file name (a folder on the path is missing)"},
        {"中断された実行が残した /maps/a.MIF の置き換えを完了しました",
         "the replacement of /maps/a.MIF that an interrupted run left unfinished was completed"},
        {"中断された実行が置き換えかけた /maps/a.MIF を元に戻しました",
         "the replacement of /maps/a.MIF that an interrupted run had begun was undone"},
        {"中断された実行が /maps に残した一時ファイル 3 個を削除しました",
         "3 temporary files that an interrupted run left in /maps were removed"},
        {"点名 'P 1' が 12 行目と重複しています", "the point name 'P 1' stands on line 12 too"},
        // Not one of them: as the core wrote it.
        {"I/O エラー (5)", "I/O エラー (5)"},
        {"点名 'P 1' が", "点名 'P 1' が"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InUserLanguage(c.japanese), c.english);
    }
}

}  // namespace
}  // namespace helmert
