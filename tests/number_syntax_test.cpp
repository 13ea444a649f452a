/*
 * Checks the parsers of number texts and the messages they give. ParseFloat reads a decimal with
 * the given separator and throws Error quoting the text. ScanFloat instead returns a FloatScan:
 * values beyond double but within the long double range count as overflow, and values beyond that
 * count as invalid. ScanInteger and ParseInteger read 32-bit integers in decimal or in
 * hexadecimal. NotAFloatMessage and NotAnIntegerMessage quote Shift-JIS or UTF-8 text readably,
 * cut to at most 200 input bytes of whole characters followed by "…".
 */
#include "numbers/number_syntax.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

#include "base/error.h"

namespace helmert {
namespace {

TEST(NumberSyntax, FloatTextsThatParse) {
    struct Case {
        const char* text;
        char separator;
        double expected;
    };
    // Leading and trailing spaces are allowed, and 1e-400 gives 0 instead of failing.
    const Case cases[] = {
        {"0", '.', 0},
        {"12.5", '.', 12.5},
        {"  -12.5  ", '.', -12.5},
        {"+3", '.', 3},
        {".5", '.', 0.5},
        {"5.", '.', 5},
        {".", '.', 0},           // a lone separator reads as 0
        {"-.", '.', 0},
        {"1e3", '.', 1000},
        {"1E+3", '.', 1000},
        {"2.5e-1", '.', 0.25},
        {"7e", '.', 7},          // an exponent letter alone is exponent 0
        {"7E-", '.', 7},
        {"12,5", ',', 12.5},     // the locale's separator
        {"1e-400", '.', 0},      // below the smallest double
        {"1e-999999999999999999999", '.', 0},
        {"0.1", '.', 0.1},
        {"1.7976931348623157e308", '.', DBL_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact double equality, so "0.1" must give the nearest double and the longest decimal
        // must give exactly DBL_MAX.
        EXPECT_EQ(ParseFloat(c.text, c.separator), c.expected);
    }
}

TEST(NumberSyntax, FloatTextsThatFailQuoteTheTextUnchanged) {
    struct Case {
        const char* text;
        char separator;
    };
    // Tabs, inner spaces and the separator not asked for all fail, where spaces and the requested
    // separator parse in the cases above.
    const Case cases[] = {
        {"", '.'},     {" ", '.'},      {"abc", '.'},   {"12,5", '.'}, {"12.5", ','},  {"1 2", '.'},
        {"e5", '.'},   {"--1", '.'},    {"1..2", '.'},  {"\t1", '.'},  {"1e5x", '.'}, {"nan", '.'},
        {"inf", '.'},  {"0x10", '.'},   {"1e99999", '.'},  // beyond even the extended range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseFloat(c.text, c.separator);
            ADD_FAILURE() << "parsed";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), "'" + std::string(c.text) + "' は浮動小数点数ではありません");
        }
    }
}

TEST(NumberSyntax, FloatBeyondTheDoubleRangeOverflows) {
    // Up to the largest long double, 1.18973149535723176502e4932, whether or
    // not the system's library reads long doubles.
    for (const char* text : {"1e309", "-2e400", "1.8e308", "1e4000", "1e4932", "-1.1897e4932", "0.0118e4934"}) {
        SCOPED_TRACE(text);
        double value = 0;
        EXPECT_EQ(ScanFloat(text, '.', value), FloatScan::kOverflow);
        try {
            ParseFloat(text, '.');
            ADD_FAILURE() << "parsed";
        } catch (const Error& error) {
            // Overflow gets a message of its own, without the quoted text.
            EXPECT_STREQ(error.what(), "浮動小数点数のオーバーフロー");
        }
    }
}

TEST(NumberSyntax, FloatBeyondTheLongDoubleRangeDoesNotParse) {
    // 119e4930 and 1.19e4932 both exceed 1.18973e4932, so they are invalid, not overflow, and
    // ParseFloat treats them like 1e99999 above.
    for (const char* text : {"1.19e4932", "-2e4932", "1e4933", "1e5000", "119e4930"}) {
        SCOPED_TRACE(text);
        double value = 0;
        EXPECT_EQ(ScanFloat(text, '.', value), FloatScan::kInvalid);
    }
}

TEST(NumberSyntax, IntegerTexts) {
    struct Case {
        const char* text;
        bool valid;
        int32_t expected;
    };
    // Hexadecimal may use the prefix 0x, 0X, $, x or X. Its 32 bits wrap into int32_t, so
    // $FFFFFFFF gives -1 and 0x80000000 gives INT32_MIN, while decimal 2147483648 fails. Leading
    // zeros past eight digits are allowed, but a ninth significant digit fails.
    const Case cases[] = {
        {"0", true, 0},
        {"  42", true, 42},          // leading spaces are allowed
        {"-10", true, -10},
        {"+7", true, 7},
        {"-0", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"0x1E", true, 30},
        {"0X1e", true, 30},
        {"$1E", true, 30},
        {"x1E", true, 30},
        {"X1E", true, 30},
        {"$FFFFFFFF", true, -1},
        {"0x80000000", true, INT32_MIN},
        {"$000000001", true, 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"-$1", false, 0},           // no sign before a hexadecimal prefix
        {"42 ", false, 0},           // nothing may follow, not even a space
        {"", false, 0},
        {" ", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"1.0", false, 0},
        {"1e3", false, 0},
        {"\t1", false, 0},
        {"-", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A value that no valid case expects, so a scan that reports success without writing the
        // value is caught.
        int32_t value = 12345;
        // ASSERT stops at the first case whose validity is wrong, before its value is compared.
        ASSERT_EQ(ScanInteger(c.text, value), c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.expected);
            EXPECT_EQ(ParseInteger(c.text), c.expected);
        } else {
            try {
                ParseInteger(c.text);
                ADD_FAILURE() << "parsed";
            } catch (const Error& error) {
                EXPECT_EQ(error.what(), "'" + std::string(c.text) + "' は整数ではありません");
            }
        }
    }
}

TEST(NumberSyntax, MessagesShowShiftJisTextReadably) {
    // "座標" in Shift-JIS, as it might stand in a map file.
    EXPECT_EQ(NotAFloatMessage("\x8d\xc0\x95\x57"), "'座標' は浮動小数点数ではありません");
    EXPECT_EQ(NotAnIntegerMessage("座標"), "'座標' は整数ではありません");
}

TEST(NumberSyntax, LongTextsAreQuotedByTheirFirst200BytesInWholeCharacters) {
    auto repeat = [](const std::string& text, int times) {
        std::string result;
        for (int i = 0; i < times; ++i) result += text;
        return result;
    };
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {std::string(200, 'x'), std::string(200, 'x')},
        {std::string(201, 'x'), std::string(200, 'x') + "…"},
        {"a" + repeat("\x8d\xc0", 150), "a" + repeat("座", 99) + "…"},  // Shift-JIS: 199 bytes
        {"a" + repeat("座", 100), "a" + repeat("座", 66) + "…"},          // UTF-8: 199 bytes
        {std::string(300, '\0'), repeat("\uFFFD", 200) + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(NotAFloatMessage(c.text), "'" + c.quoted + "' は浮動小数点数ではありません");
    }
    // A text of 1 << 20 bytes is cut to the same 200 bytes.
    EXPECT_EQ(NotAnIntegerMessage(std::string(1 << 20, '7')), "'" + std::string(200, '7') + "…' は整数ではありません");
}

TEST(NumberSyntax, LongTextsAreQuotedByTheirFirst200Bytes) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const std::string a199(199, 'a');
    const Case cases[] = {
        {std::string(200, '7'), std::string(200, '7')},  // 200 bytes stand whole
        {std::string(10000000, '7'), std::string(200, '7') + "…"},
        // A character the cut would split is left out whole: UTF-8 座 (3
        // bytes) and Shift-JIS 座 (2 bytes) after 199 bytes.
        {a199 + "座標", a199 + "…"},
        {a199 + "\x8d\xc0\x95\x57", a199 + "…"},
        {"\x8d\xc0" + std::string(300, 'b'), "座" + std::string(198, 'b') + "…"},
    };
    for (const Case& c : cases) {
        // Only the first 210 bytes are traced, so the ten-million-byte case does not flood the
        // log.
        SCOPED_TRACE(c.text.substr(0, 210));
        EXPECT_EQ(NotAFloatMessage(c.text), "'" + c.quoted + "' は浮動小数点数ではありません");
        EXPECT_EQ(NotAnIntegerMessage(c.text), "'" + c.quoted + "' は整数ではありません");
    }
}

}  // namespace
}  // namespace helmert
