// The geometry reader: the objects a picture draws are those the rewrite
// turns, in every form the rewrite reads.

#include "preview/mif_geometry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "base/error.h"
#include "rewrite/mif_rewrite.h"
#include "test_files.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

// Wraps `text` as a ByteSource. Each call copies up to `size` bytes from `position` into the
// buffer, moves `position` on by that many and returns the count. Once the text is used up it
// returns 0, which ends the input. The lambda holds `text` and `position` by reference, so both
// must outlive every read. Example: a 10-byte text with `position` at 8 and a request for 4 copies
// 2 bytes and leaves `position` at 10.
ByteSource StringSource(const std::string& text, size_t& position) {
    return [&text, &position](char* buffer, size_t size) {
        // `position` never passes `text.size()`, so the subtraction cannot wrap. The minimum keeps
        // each copy inside both the buffer and the text.
        const size_t count = std::min(size, text.size() - position);
        text.copy(buffer, count, position);
        position += count;
        return count;
    };
}

// Gives the word that the expected descriptions below use for each part form.
std::string FormName(PartForm form) {
    switch (form) {
    case PartForm::kPoints: return "points";
    case PartForm::kOpen: return "open";
    case PartForm::kRing: return "ring";
    case PartForm::kBox: return "box";
    case PartForm::kEllipse: return "ellipse";
    case PartForm::kArc: return "arc";
    }
    // Reached only for a value that none of the cases names, so a form missing from this switch
    // shows up as "?" in a failed expectation.
    return "?";
}

// "KIND form(p q,p q) form(...)" for each object, joined by " | ".
std::string Describe(const std::string& mif, const GeometryOptions& options = {}) {
    // The source refers to this local counter and the caller's string, and it is used only during
    // the ReadMifGeometry call, so both outlive it.
    size_t position = 0;
    std::ostringstream text;
    bool first = true;
    ReadMifGeometry(
        StringSource(mif, position),
        [&](const MapObject& object) {
            // Writes the separator before every object except the first, so the result never
            // starts or ends with " | ".
            text << (first ? "" : " | ") << ObjectKindName(object.kind);
            first = false;
            for (const MapPart& part : object.parts) {
                text << ' ' << FormName(part.form) << '(';
                // A part is the half-open range [begin, end) of indexes into the object's one
                // `pairs` vector, which all its parts share. Example: "PLINE MULTIPLE 2" with
                // sections of 2 and 1 pairs gives ranges 0..2 and 2..3, shown as "open(1 2,3 4)
                // open(5 6)".
                for (size_t i = part.begin; i < part.end; ++i) {
                    text << (i > part.begin ? "," : "") << object.pairs[i].p << ' ' << object.pairs[i].q;
                }
                text << ')';
            }
            // Only arcs carry angles and only round rectangles carry a corner, so these values are
            // shown for those kinds alone.
            if (object.kind == ObjectKind::kArc) text << ' ' << object.arcStart << ".." << object.arcEnd;
            if (object.kind == ObjectKind::kRoundRect) text << " corner " << object.corner;
        },
        options);
    return text.str();
}

// Runs the full rewrite with default rotation parameters and a sink that drops the output, only to
// collect its stats. Any Error it throws reaches the caller, which lets the failure tests below
// catch the rewrite's message.
ConversionStats RewriteStats(const std::string& mif) {
    size_t position = 0;
    ConversionStats stats;
    RewriteMif(RotationParameters{}, StringSource(mif, position), [](const char*, size_t) {}, stats);
    return stats;
}

// Checks each case twice: the reader's description must match the expected text, and its count for
// every object kind must equal the rewrite's count. Both must therefore agree on where an object
// ends when a count is missing, lenient or replaced by a keyword or clause line.
TEST(MifGeometry, ReadsEveryObjectFormAsTheRewriteDoes) {
    struct Case {
        const char* mif;
        const char* objects;
    };
    const Case cases[] = {
        {"Point 1 2\n    Symbol (35,0,12)\n", "POINT points(1 2)"},
        {"point 1.5 -2e1\n", "POINT points(1.5 -20)"},
        {"Line 1 2 3 4\n", "LINE open(1 2,3 4)"},
        {"Pline 3\n1 2\n 3 4\n5 6\n    Pen (1,2,0)\n", "PLINE open(1 2,3 4,5 6)"},
        {"Pline\n2\n1 2\n3 4\n", "PLINE open(1 2,3 4)"},
        {"Pline\nPen (1,2,0)\nPoint 1 2\n", "PLINE | POINT points(1 2)"},
        {"Pline\nPoint 1 2\n", "PLINE | POINT points(1 2)"},
        // A count line that is a keyword line ends the object and is read anew.
        {"Region 2\n  1\n5 5\nPoint 1 2\n", "REGION ring(5 5) | POINT points(1 2)"},
        {"PLINE MULTIPLE 2\n  2\n1 2\n3 4\n  1\n5 6\n", "PLINE open(1 2,3 4) open(5 6)"},
        {"Pline Multiple 2 1\n1 2\n  1\n3 4\n", "PLINE open(1 2) open(3 4)"},
        {"Region 2\n  3\n0 0\n1 0\n0 1\n  1\n5 5\n    Center 0.3 0.3\n", "REGION ring(0 0,1 0,0 1) ring(5 5)"},
        {"Region abc\nPoint 1 2\n", "REGION | POINT points(1 2)"},
        {"Arc 0 0 10 10\n 90 180\n", "ARC arc(0 0,10 10) 90..180"},
        {"Arc 0 0 10 10 45 90\n", "ARC arc(0 0,10 10) 45..90"},
        {"Rect 0 0 2 1\n", "RECT box(0 0,2 1)"},
        {"Roundrect 0 0 2 1 0.5\n", "ROUNDRECT box(0 0,2 1) corner 0.5"},
        {"Roundrect 0 0 2 1\n  0.25\nPoint 7 8\n", "ROUNDRECT box(0 0,2 1) corner 0.25 | POINT points(7 8)"},
        {"Ellipse 0 0 2 1\n", "ELLIPSE ellipse(0 0,2 1)"},
        {"Text \"Line 1 2 3 4\"\n  1 2 3 4\n  Label Line Arrow 9 9\n", "TEXT box(1 2,3 4)"},
        {"Text\n  \"Point 5 6\"\n  1 2 3 4\n", "TEXT box(1 2,3 4)"},
        {"Multipoint 2\n1 2\n3 4\n  Symbol (35,0,12)\n", "MULTIPOINT points(1 2,3 4)"},
        {"Collection 3\n  Region 1\n    2\n0 0\n1 1\n  Pline 2\n0 0\n1 1\n  Multipoint 1\n7 8\nPoint 1 1\n",
         "COLLECTION ring(0 0,1 1) open(0 0,1 1) points(7 8) | POINT points(1 1)"},
        // A collection ends at the first keyword line that is no part of it.
        {"Collection 2\n  Line 0 0 1 1\nPoint 5 5\n  Line 2 2 3 3\n",
         "COLLECTION open(0 0,1 1) | POINT points(5 5) | LINE open(2 2,3 3)"},
        {"Collection 3\n  Line 0 0 1 1\n  Point 5 5\n", "COLLECTION open(0 0,1 1) | POINT points(5 5)"},
        // A clause where a count belongs ends the object.
        {"Region 2\n 1\n5 5\n    Pen (1,2,0)\n  Point 1 2\n", "REGION ring(5 5) | POINT points(1 2)"},
        {"None\n", "NONE"},
        // Column lines named like objects are no objects; indented keywords
        // at the top level are.
        {"Columns 2\n  Point Integer\nLine Char(5)\nData\n\n  Point 3 4\nPoint 1 2\n",
         "POINT points(3 4) | POINT points(1 2)"},
        // CR LF and CR alone end lines too.
        {"Pline 2\r\n1 2\r\n3 4\r", "PLINE open(1 2,3 4)"},
    };
    // The input is streamed into the failure message so a failing case names its text.
    for (const Case& test : cases) {
        EXPECT_EQ(Describe(test.mif), test.objects) << test.mif;
        // The rewrite counts the same objects.
        const ConversionStats stats = RewriteStats(test.mif);
        size_t position = 0;
        // A named string for the source to refer to, held for the whole ReadMifGeometry call
        // below.
        const std::string mif = test.mif;
        // With a callback that does nothing, only the returned per-kind counts matter. They are
        // indexed by the numeric value of ObjectKind.
        const auto counts = ReadMifGeometry(StringSource(mif, position), [](const MapObject&) {});
        // Every kind is compared, so a kind counted by one side and not the other fails with that
        // kind's name.
        for (size_t kind = 0; kind < kObjectKindCount; ++kind) {
            EXPECT_EQ(counts[kind], stats.objects[kind]) << test.mif << ObjectKindName(static_cast<ObjectKind>(kind));
        }
    }
}

// Each input must make the rewrite fail, and the reader must then fail with the very same message
// text. The "(no failure)" marker makes a missing throw show as a plain mismatch.
TEST(MifGeometry, BadNumbersFailWithTheRewritesMessage) {
    const char* inputs[] = {
        "Point 1 x\n", "Line 1 2 3\n", "Pline 2\n1 2\n3\n", "Region 1\n 2\n1 2\n3 x\n",
        "Arc 0 0 1 1 a b\n", "Arc 0 0 1 1\n", "Arc 0 0 1 1\n 90 x\n", "Arc 0 0 1 1\n 90 180 7\n", "Text\n\"a\"\n1 2 3\n", "Roundrect 0 0 1 1 r\n",
        "Region 1\n 1\n1 2\n Center 1 y\n", "Multipoint 2\n1 2\n",
    };
    for (const char* input : inputs) {
        std::string expected = "(no failure)";
        try {
            RewriteStats(input);
        } catch (const Error& error) {
            expected = error.what();
        }
        std::string got = "(no failure)";
        try {
            Describe(input);
        } catch (const Error& error) {
            got = error.what();
        }
        // Without this check, an input that both sides accepted would pass as agreeing, and the
        // case would test nothing.
        EXPECT_NE(expected, "(no failure)") << input;
        EXPECT_EQ(got, expected) << input;
    }
}

// Lines longer than kLongestWholeLine must fail, or pass, in the reader exactly as in the rewrite.
// A line that has to be parsed fails; a text string or a clause line only passes through.
TEST(MifGeometry, LinesTooLongToHoldFailOrPassAsInTheRewrite) {
    // Ten bytes more than the longest line that is held whole.
    const std::string longText(kLongestWholeLine + 10, '1');
    const std::string inputs[] = {
        "Pline 1\n" + longText + "\n",             // a pair line: fails
        "Point 1 " + longText + "\n",               // a keyword line with numbers: fails
        "Text \"" + longText + "\"\n 1 2 3 4\n",   // a text's string: passes
        "Text\n\"" + longText + "\"\n 1 2 3 4\n",  // on its own line too
        "Pen (1,2," + longText + ")\nPoint 1 2\n",  // a clause: passes
    };
    for (const std::string& input : inputs) {
        std::string expected = "(no failure)";
        try {
            RewriteStats(input);
        } catch (const Error& error) {
            expected = error.what();
        }
        std::string got = "(no failure)";
        try {
            Describe(input);
        } catch (const Error& error) {
            got = error.what();
        }
        // Only the first 20 bytes of the input go into the message, since the rest is thousands of
        // digits.
        EXPECT_EQ(got, expected) << input.substr(0, 20);
        // A failure quotes only the beginning of a long line, so its message stays short however
        // long the line is.
        EXPECT_LT(got.size(), 400u);
    }
    // The long string of a text does not disturb reading the text's box on the next line.
    EXPECT_EQ(Describe(inputs[2]), "TEXT box(1 2,3 4)");
}

// A part of 10001 pairs, read with 100 as the option, must come out thinned to between 90 and 101
// pairs. It must still keep its first and last pair.
TEST(MifGeometry, LongPartsKeepEveryKthPairAndTheirEnds) {
    std::string mif = "Pline 10001\n";
    // Runs from 0 to 10000 inclusive, giving the 10001 pairs the count line promises. The second
    // number is the negated first, so the last pair checks both fields.
    for (int i = 0; i <= 10000; ++i) mif += std::to_string(i) + " " + std::to_string(-i) + "\n";
    mif += "Point 1 2\n";
    size_t position = 0;
    std::vector<MapObject> objects;
    ReadMifGeometry(StringSource(mif, position), [&](const MapObject& object) { objects.push_back(object); },
                    GeometryOptions{100});
    ASSERT_EQ(objects.size(), 2u);
    const MapObject& line = objects[0];
    EXPECT_TRUE(line.thinned);
    EXPECT_LE(line.pairs.size(), 101u);
    EXPECT_GE(line.pairs.size(), 90u);
    EXPECT_EQ(line.pairs.front().p, 0);
    EXPECT_EQ(line.pairs.back().p, 10000);
    EXPECT_EQ(line.pairs.back().q, -10000);
    // Thinning is per object: the one-pair point after the long line is left whole.
    EXPECT_FALSE(objects[1].thinned);
    EXPECT_EQ(objects[1].pairs.size(), 1u);
}

// Compares the reader's per-kind counts with the rewrite's on the example map and on every sample
// map found. It also checks that the callback sees exactly as many objects as the counts add up
// to.
TEST(MifGeometry, SampleMapsHoldTheObjectsTheRewriteCounts) {
    std::vector<fs::path> maps{fs::path(HELMERT_EXAMPLES) / "town.MIF"};
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(HELMERT_TEST_DATA) / "samples")) {
        const std::string extension = entry.path().extension().string();
        // Extensions are compared case by case, so both spellings are listed.
        if (extension == ".mif" || extension == ".MIF") maps.push_back(entry.path());
    }
    // More than five maps are required, so a wrong or empty samples directory fails here instead
    // of passing with nothing checked.
    ASSERT_GT(maps.size(), 5u);
    for (const fs::path& map : maps) {
        const std::string mif = ReadFile(map);
        const ConversionStats stats = RewriteStats(mif);
        size_t position = 0;
        uint64_t objects = 0;
        const auto counts = ReadMifGeometry(StringSource(mif, position), [&](const MapObject&) { ++objects; });
        uint64_t total = 0;
        for (size_t kind = 0; kind < kObjectKindCount; ++kind) {
            EXPECT_EQ(counts[kind], stats.objects[kind]) << map << ' ' << ObjectKindName(static_cast<ObjectKind>(kind));
            total += counts[kind];
        }
        // The callback runs once for each object counted, with none skipped or repeated.
        EXPECT_EQ(objects, total) << map;
    }
}

}  // namespace
}  // namespace helmert
