/*
 * Checks the classifiers for style clause lines. TextAngle and FontSymbolRotation return an
 * optional ClauseNumber whose offset and length mark a number inside the given line, and
 * IsTextClause says whether a line is a text clause. NumberText turns the returned span back into
 * text, so each case in a table compares one plain string.
 */
#include "mif/style_clauses.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace helmert {
namespace {

// The text a clause number stands on, or "-" for none.
std::string NumberText(std::string_view line, const std::optional<ClauseNumber>& number) {
    // The number is cut from the line itself, so a wrong offset or length shows up as the wrong
    // text rather than as a different type of failure.
    return number ? std::string(line.substr(number->offset, number->length)) : "-";
}

TEST(StyleClauses, TextAnglesAreFoundInEveryCase) {
    struct Case {
        const char* line;
        const char* number;
    };
    // Cases cover leading and trailing spaces, any case of the keyword, signs, decimals and
    // exponents, and lines that must give nothing: the keyword with no value or a non-numeric one,
    // the longer word Angles, and other clauses.
    const Case cases[] = {
        {"Angle 30", "30"},           {"    Angle 30.0", "30.0"},   {"  angle -45.5  ", "-45.5"},
        {"ANGLE 1E2", "1E2"},         {"Angle", "-"},               {"Angle abc", "-"},
        {"Angles 30", "-"},           {"Justify Center", "-"},      {"Label Line Simple 1 2", "-"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the failing line in the report, because one loop runs every case.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(NumberText(c.line, TextAngle(c.line)), c.number);
    }
}

TEST(StyleClauses, OnlyTheFontSymbolCarriesARotation) {
    struct Case {
        const char* line;
        const char* number;
    };
    // Only the six-argument form whose fourth argument is a quoted font name gives a rotation;
    // three or four arguments, a bare font name, a missing sixth value or a non-numeric one give
    // none, and so does a Pen line.
    const Case cases[] = {
        {"  Symbol(99,1,2,\"foo\",1,30.0)", "30.0"},
        {"    Symbol (35,255,12,\"MapInfo Symbols\",256,-45)", "-45"},
        {"symbol ( 40, 0, 12, \"Wingdings, bold\", 0, 90 )", "90"},  // a comma inside the font name
        {"    Symbol (35,255,12)", "-"},
        {"    Symbol (\"pin.bmp\",255,12,0)", "-"},
        {"    Symbol (35,255,12,\"Arial\",0)", "-"},
        {"    Symbol (35,255,12,Arial,0,30)", "-"},
        {"    Symbol (35,255,12,\"Arial\",0,x)", "-"},
        {"    Pen (1,2,0)", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(NumberText(c.line, FontSymbolRotation(c.line)), c.number);
    }
}

TEST(StyleClauses, TextClausesAreTheFiveKeywords) {
    for (const char* line : {"Font (\"Arial\",0,12,0)", "  Spacing 2.0", "\tJustify Center", "    Angle 30",
                             "    Label Line Simple 1 2", "  font(\"x\",0,0,0)"})
        EXPECT_TRUE(IsTextClause(line)) << line;
    for (const char* line : {"Pen (1,2,0)", "    Brush (2,1)", "Point 1 2", "", "Fonts", "Text \"x\""})
        EXPECT_FALSE(IsTextClause(line)) << line;
}

}  // namespace
}  // namespace helmert
