// CP932 as the system converts it (iconv on POSIX, code page 932 on
// Windows): one table, run on every system, so that both read and write the
// same bytes.

#include <gtest/gtest.h>

#include <string>

#include "platform/text_encoding.h"

namespace helmert {
namespace {

// Each row maps CP932 bytes to the UTF-8 text the reader must give. The rows cover a second byte
// of 0x5C, single-byte katakana, and the NEC and IBM extension areas, where two different codes
// read as the same character. They also cover a lead byte that is cut off, followed by a space, or
// paired with an unassigned byte. Each such lead byte reads as one replacement sequence, and the
// byte after it is then read on its own.
TEST(Cp932, ReadsAsWindowsWritesIt) {
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"ASCII", "Version 300", "Version 300"},
        {"kanji", "\x92\x6e\x90\x7d", "地図"},
        {"0x5C as second byte", "\x95\x5c\x8e\xa6", "表示"},
        {"half-width katakana", "\xb1\xb2", "ｱｲ"},
        {"NEC special character", "\x87\x8a", "㈱"},
        {"IBM extension", "\xfa\x40", "ⅰ"},
        {"NEC-selected IBM extension", "\xee\xef", "ⅰ"},
        {"wave dash reads as full-width tilde", "\x81\x60", "～"},
        {"cut lead byte at the end", "\x92\x6e\x90", "地\xEF\xBF\xBD"},
        {"lead byte before a space", "\x81 A", "\xEF\xBF\xBD A"},
        {"unassigned pair", "\x85\x40", "\xEF\xBF\xBD@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(c.bytes), c.text) << c.name;
    }
}

// Utf8ToCp932 reports whether the text can be written at all. Every writable text must read back
// unchanged. Where one character has several codes, as in the IBM extension row with no expected
// bytes, only that round trip is checked.
TEST(Cp932, WritesOnlyWhatReadsBack) {
    const struct {
        const char* name;
        std::string text;
        bool representable;
        std::string bytes;  // when it is one code alone
    } cases[] = {
        {"kanji with 0x5C second byte", "地図の表", true, "\x92\x6e\x90\x7d\x82\xcc\x95\x5c"},
        {"half-width katakana", "ｱ", true, "\xb1"},
        {"NEC special character", "㈱", true, "\x87\x8a"},
        {"full-width tilde", "～", true, "\x81\x60"},
        {"IBM extension", "ⅰ", true, ""},
        {"wave dash U+301C", "〜", false, ""},
        {"hangul", "한", false, ""},
        {"emoji", "\xF0\x9F\x97\xBA", false, ""},
        {"invalid UTF-8", "\xE5\x9C", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Utf8ToCp932(c.text, out), c.representable) << c.name;
        if (!c.representable) continue;
        if (!c.bytes.empty()) {
            EXPECT_EQ(out, c.bytes) << c.name;
        }
        // Reading the output back catches a code that would be read as some other character.
        EXPECT_EQ(Cp932ToUtf8(out), c.text) << c.name;
    }
}

}  // namespace
}  // namespace helmert
