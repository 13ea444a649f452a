/*
 * Checks how a CoordSys clause of a MIF header is read: the unit of its coordinates, the Bounds it
 * may carry, the decimals kept for that unit, where the four Bounds numbers stand in the text, and
 * which header keywords end a clause. Each test runs a table of cases, and SCOPED_TRACE names the
 * clause or unit of any failing row. The cases show that keywords match regardless of letter case
 * and spacing. Text inside quotes is never taken for a keyword.
 */
#include "mif/coord_sys.h"

#include <gtest/gtest.h>

namespace helmert {
namespace {

TEST(CoordSys, TheClauseNamesTheUnitOfTheCoordinates) {
    struct Case {
        const char* clause;
        const char* unit;
    };
    // Earth clauses with projection 1, or with no Projection, are in degrees, while projection 11
    // is not. Other projections take the first quoted name as their unit. NonEarth and Layout take
    // it from Units wherever it stands, and with no unit named the result is empty.
    const Case cases[] = {
        {"CoordSys Earth Projection 1, 104", "degree"},
        {"Coordsys Earth Projection 1,104 Bounds (152.9, -28.2) (153.3, -27.5)", "degree"},
        {"COORDSYS EARTH   Projection  1, 0", "degree"},
        {"CoordSys Earth", "degree"},  // no Projection clause: longitude/latitude
        {"CoordSys Earth Projection 8, 9999, 3, 0, 0, 0, 0, 0, 0, 0, \"m\", 24, 0, 0.9996, 500000, 0", "m"},
        {"CoordSys Earth Projection 8, 1001, \"survey ft\", 39, 0, 1, 7500000, 0", "survey ft"},
        {"CoordSys Earth Projection 10, 104, \"km\", 0", "km"},
        {"CoordSys Earth Projection 3, 62", ""},  // names no unit
        {"CoordSys Earth Projection 11, 104, \"m\"", "m"},  // 11 is not 1
        {"CoordSys NonEarth Units \"M\" Bounds (406547, 153897) (407967, 155532)", "M"},
        {"CoordSys NonEarth Bounds (0, 0) (1, 1) Units \"ch\"", "ch"},
        {"CoordSys Layout Units \"in\"", "in"},
        {"CoordSys NonEarth Bounds (0, 0) (1, 1)", ""},
        {"CoordSys Table \"x\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clause);
        EXPECT_EQ(ReadCoordSys(c.clause).unit, c.unit);
    }
    // Without any CoordSys clause, coordinates are read as degrees with no Bounds.
    EXPECT_EQ(NoCoordSys().unit, "degree");
    EXPECT_FALSE(NoCoordSys().bounds);
}

TEST(CoordSys, BoundsAreReadWhereverTheyStand) {
    struct Case {
        const char* clause;
        bool found;
        Bounds bounds;
    };
    // A Bounds needs two full pairs. Corners given out of order are sorted, so (3000,3000)(0 , +0)
    // becomes 0, 0, 3000, 3000, and a tab or a leading + is accepted.
    const Case cases[] = {
        {"CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)", true, {-1000, -1000, 1000, 1000}},
        {"Coordsys Earth Projection 1, 104 Bounds (152.938464, -28.208686) (153.307680, -27.561341)", true,
         {152.938464, -28.208686, 153.307680, -27.561341}},
        {"CoordSys NonEarth Units \"m\" bounds\t(3000,3000)(0 , +0)", true, {0, 0, 3000, 3000}},
        {"CoordSys NonEarth Units \"m\" Bounds (1, 2)", false, {}},
        {"CoordSys NonEarth Units \"Bounds (1, 2) (3, 4)\"", false, {}},  // inside a quoted name
        {"CoordSys Earth Projection 1, 104", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clause);
        const std::optional<Bounds> bounds = ReadCoordSys(c.clause).bounds;
        ASSERT_EQ(bounds.has_value(), c.found);
        if (!bounds) continue;
        EXPECT_EQ(bounds->minFirst, c.bounds.minFirst);
        EXPECT_EQ(bounds->minSecond, c.bounds.minSecond);
        EXPECT_EQ(bounds->maxFirst, c.bounds.maxFirst);
        EXPECT_EQ(bounds->maxSecond, c.bounds.maxSecond);
    }
}

TEST(CoordSys, DecimalsKeepAMillimetreInEveryUnit) {
    struct Case {
        const char* unit;
        int decimals;
    };
    // The count grows with the size of the unit, for example 5 for ch and 9 for degree. An
    // unknown, empty or space-padded unit falls back to 3, and upper-case forms give the same
    // count as lower-case ones.
    const Case cases[] = {
        {"m", 3},  {"cm", 3}, {"mm", 3},  {"in", 3},  {"ft", 3},     {"survey ft", 3}, {"yd", 3},
        {"li", 3}, {"rd", 4}, {"ch", 5},  {"km", 6},  {"mi", 7},     {"nmi", 7},       {"degree", 9},
        {"M", 3},  {"KM", 6}, {"Mi", 7},  {"NMI", 7}, {"furlong", 3}, {"", 3},         {"m ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(DecimalsForUnit(c.unit), c.decimals);
    }
}

// The four numbers of the Bounds, each as its text stands, to be replaced in place.
TEST(CoordSys, BoundsNumbersAreFoundWhereTheirTextStands) {
    struct Case {
        const char* text;
        const char* numbers;  // the four texts, parted by "|"; "-" for none
    };
    // Only the first Bounds is taken. A missing second pair or missing commas give no result, and
    // so does the keyword inside quotes or at the end of a longer word. Offsets index the original
    // text, so a sign or exponent stays part of the number's text.
    const Case cases[] = {
        {"CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)", "-1000|-1000|1000|1000"},
        {"  Bounds(+1.5,2e3)\t( 3 ,4)", "+1.5|2e3|3|4"},
        {"bounds (0, 0) (1, 1) Bounds (2, 2) (3, 3)", "0|0|1|1"},
        {"Bounds (0, 0)", "-"},
        {"Bounds (0 0) (1 1)", "-"},
        {"\"Bounds (0, 0) (1, 1)\"", "-"},
        {"NoBounds (0, 0) (1, 1)", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string_view text = c.text;
        const std::optional<BoundsNumbers> numbers = FindBoundsNumbers(text);
        std::string found = "-";
        if (numbers) {
            found.clear();
            for (int i = 0; i < 4; ++i) {
                if (i > 0) found += "|";
                // substr on a string_view is itself a view, so the exact characters at each offset
                // are appended.
                found += text.substr(numbers->offset[i], numbers->length[i]);
            }
        }
        EXPECT_EQ(found, c.numbers);
    }
}

TEST(CoordSys, HeaderKeywordsEndAClause) {
    // A keyword line counts after leading spaces and in any letter case. Database shows the
    // keyword must be a whole word, and Bounds, Projection and Units lines or an empty line do not
    // end the clause.
    for (const char* line : {"Columns 3", "  DATA", "Transform 1, 1, 0, 0", "Index 1,2", "version 300", "Data"}) {
        EXPECT_TRUE(IsHeaderKeywordLine(line)) << line;
    }
    for (const char* line : {"    Bounds (0, 0) (1, 1)", "  Projection 1, 104", "Units \"m\"", "Database", ""}) {
        EXPECT_FALSE(IsHeaderKeywordLine(line)) << line;
    }
}

}  // namespace
}  // namespace helmert
