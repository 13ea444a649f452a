// The reader of message catalogues that stands in for gettext where the
// system has none: the catalogues msgfmt writes, in either byte order, their
// plural rules, and bytes that are no catalogue.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "mo_catalogue.h"

namespace helmert {
namespace {

// Reads the whole file in binary mode, so the bytes reach the parser with no line-ending
// translation.
std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The same catalogue in both byte orders; HELMERT_TEST_CATALOGUES is a folder path literal that is
// joined to each name at compile time.
const std::string kLittle = HELMERT_TEST_CATALOGUES "/ru-little.mo";
const std::string kBig = HELMERT_TEST_CATALOGUES "/ru-big.mo";

TEST(MoCatalogue, TranslatesTextsAndPluralsInEitherByteOrder) {
    for (const std::string& path : {kLittle, kBig}) {
        SCOPED_TRACE(path);
        const MoCatalogue catalogue = MoCatalogue::FromFile(path);
        // ASSERT ends this pass at once if the file failed to load, so the lookups below are not
        // each reported as a mismatch.
        ASSERT_FALSE(catalogue.Empty());
        EXPECT_STREQ(catalogue.Translate("map"), "карта");
        EXPECT_STREQ(catalogue.Translate("line\n"), "строка\n");
        EXPECT_STREQ(catalogue.Translate("untranslated"), "untranslated");
        EXPECT_STREQ(catalogue.Translate("not in the catalogue"), "not in the catalogue");
        // The header is no translation of the empty text.
        EXPECT_STREQ(catalogue.Translate(""), "");
        // These counts separate the three forms: 21 takes the form of 1 and 22 that of 2, while 11
        // and 112 take the third form although they end in 1 and 2, and 0 takes it too.
        const struct {
            unsigned long n;
            const char* form;
        } counts[] = {{1, "%1 карта"}, {2, "%1 карты"}, {5, "%1 карт"}, {11, "%1 карт"},
                      {21, "%1 карта"}, {22, "%1 карты"}, {0, "%1 карт"}, {112, "%1 карт"}};
        for (const auto& c : counts) {
            EXPECT_STREQ(catalogue.TranslatePlural("%1 map", "%1 maps", c.n), c.form) << c.n;
        }
        // A plural text the catalogue lacks falls back to the singular for a count of 1 and to the
        // plural for any other count, here 3.
        EXPECT_STREQ(catalogue.TranslatePlural("%1 file", "%1 files", 1), "%1 file");
        EXPECT_STREQ(catalogue.TranslatePlural("%1 file", "%1 files", 3), "%1 files");
    }
}

TEST(MoCatalogue, ReadsTheJapaneseMessagesOfMifrotate) {
    const MoCatalogue catalogue = MoCatalogue::FromFile(HELMERT_JA_CATALOGUE);
    EXPECT_STREQ(catalogue.Translate("rigid (turn and shift)"), "剛体（回転と平行移動）");
    // One form for every count in Japanese.
    for (unsigned long n : {0, 1, 2, 1000}) {
        EXPECT_STREQ(catalogue.TranslatePlural("%1/%2 map", "%1/%2 maps", n), "地図 %1/%2") << n;
    }
}

TEST(MoCatalogue, BytesThatAreNoCatalogueTranslateNothing) {
    const std::string good = ReadBytes(kLittle);
    // The edits below overwrite four-byte words from offset 8 onwards, so the file must be longer
    // than the 28-byte header.
    ASSERT_GT(good.size(), 28u);
    std::string badMagic = good;
    badMagic[0] = 'x';
    std::string hugeCount = good;
    // Overwrites the word at offset 8, which holds the number of entries, with a count the file
    // cannot hold.
    hugeCount.replace(8, 4, "\xff\xff\xff\x7f", 4);
    std::string tableBeyondEnd = good;
    tableBeyondEnd.replace(12, 4, "\xf0\xff\xff\xff", 4);
    std::string textBeyondEnd = good;
    // The first translation's offset, in the table that starts at word 16.
    const auto translations = static_cast<uint8_t>(good[16]) | static_cast<uint8_t>(good[17]) << 8;
    textBeyondEnd.replace(translations + 4, 4, "\xf0\xff\xff\xff", 4);
    // textBeyondEnd is kept out of this list because one entry out of reach must not empty the
    // whole catalogue; the three-byte string is too short for even one header word.
    for (const std::string& bytes : {std::string(), std::string("\xde\x12\x04"), badMagic, hugeCount, tableBeyondEnd}) {
        const MoCatalogue catalogue = MoCatalogue::FromBytes(bytes);
        EXPECT_TRUE(catalogue.Empty());
        EXPECT_STREQ(catalogue.Translate("map"), "map");
        EXPECT_STREQ(catalogue.TranslatePlural("%1 map", "%1 maps", 5), "%1 maps");
    }
    // One entry out of reach: the others still translate.
    const MoCatalogue partial = MoCatalogue::FromBytes(textBeyondEnd);
    EXPECT_FALSE(partial.Empty());
    // Cut anywhere: never a read outside the bytes.
    for (size_t size = 0; size < good.size(); ++size) {
        const MoCatalogue cut = MoCatalogue::FromBytes(std::string_view(good).substr(0, size));
        const std::string map = cut.Translate("map");
        EXPECT_TRUE(map == "map" || map == "карта") << size;
    }
    // A file that cannot be opened gives an empty catalogue instead of an exception.
    EXPECT_TRUE(MoCatalogue::FromFile(HELMERT_TEST_CATALOGUES "/no such file.mo").Empty());
}

TEST(MoCatalogue, PluralRulesOfTheCLanguage) {
    const struct {
        const char* rule;
        unsigned long n;
        unsigned long index;
    } cases[] = {
        {"0", 7, 0},
        {"n != 1", 1, 0},
        {"n != 1", 0, 1},
        {"(n > 1)", 1, 0},
        {"(n > 1)", 2, 1},
        {"n==1 ? 0 : n==2 ? 1 : (n>2 && n<7) ? 2 :(n>6 && n<11) ? 3 : 4", 8, 3},
        {"n==1 ? 0 : n==2 ? 1 : (n>2 && n<7) ? 2 :(n>6 && n<11) ? 3 : 4", 11, 4},
        {"(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2", 3, 1},
        {"n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3", 104, 2},
        {"!(n == 1)", 1, 0},
        {"n*2-1 <= 5", 3, 1},
        {"n/0", 3, 0},
        {"n %", 3, 0},
        {"(n", 3, 0},
        {"n ? 1", 3, 0},
        {"x", 3, 0},
        {"", 3, 0},
    };
    // Malformed rules, an unknown name and division by zero all give index 0. For 104, 104 % 100
    // is 4, which selects index 2. For 3, 3*2-1 is 5, and 5 <= 5 yields 1, so * binds before - and
    // a comparison is worth 1.
    for (const auto& c : cases) {
        EXPECT_EQ(PluralIndex(c.rule, c.n), c.index) << c.rule << " for " << c.n;
    }
}

}  // namespace
}  // namespace helmert
