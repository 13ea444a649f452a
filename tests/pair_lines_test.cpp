#include "rewrite/pair_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "rewrite/mif_rewrite.h"
#include "test_files.h"

namespace helmert {
namespace {

// A coordinate field as printf writes it: "%.*f" right-aligned in 13
// characters, or after one space when it needs 13 or more.
std::string PrintfField(double value, int decimals) {
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    const std::string number = text;
    return (number.size() < 13 ? std::string(13 - number.size(), ' ') : std::string(" ")) + number;
}

// The pair as WritePairInPlace writes it after 16 bytes that it must leave
// alone.
std::string InPlacePair(double first, double second, int decimals) {
    constexpr size_t kBefore = 16;
    char buffer[kBefore + kPairLineRoom];
    std::memset(buffer, '#', sizeof buffer);
    char* out = buffer + kBefore;
    if (!WritePairInPlace(out, first, second, decimals)) return "(not written)";
    if (std::string(buffer, kBefore) != std::string(kBefore, '#')) return "(wrote before the field)";
    return std::string(buffer + kBefore, out);
}

TEST(PairLines, FieldsAreThoseOfPrintf) {
    // Ties, carries into the integer, negative zeros, digit counts at every
    // boundary of the words the writer fills: every count of integer digits
    // (the word cut short where the field is), carries from one group of four
    // into the next and into a ninth digit, the last values of each count of
    // decimals that keep their integer part within eight digits.
    const double values[] = {0.0,          -0.0,        0.0625,         0.0005,         -0.0004,
                             0.9999996,    9.9995,      1.0005,         2.5,            99999999.9995,
                             99999999.999, 100000000.0, 123456789012.5, 1e15 + 0.5,     9007199254740991.0,
                             999999999999.9995, -150000.1235, 139.1234567885, 35.6812361,  -0.000000000499, 12345678.123456789,
                             7.1,          75.25,       753.5,          7531.1,         75319.9,
                             753197.3,     7531975.7,   75319753.1,     9999.9995,      9999.99949,
                             99999999.4,   0.9999999996, 9.9999999995,  9999999.9999999991, 999999.99999999991,
                             99999998.99999999};
    for (int decimals = kFastDecimalsMin; decimals <= kFastDecimalsMax; ++decimals) {
        for (const double value : values) {
            SCOPED_TRACE(testing::Message() << decimals << " decimals, " << value);
            // Values beyond 10^(15 - decimals) are left to the general writer.
            const bool writable = std::fabs(value) < std::pow(10.0, 15 - decimals);
            EXPECT_EQ(InPlacePair(value, -value, decimals),
                      writable ? PrintfField(value, decimals) + PrintfField(-value, decimals) : "(not written)");
        }
    }
    // Values of every size, and values on the grid of the output, which lie
    // near ties.
    std::mt19937_64 random(15);
    for (int i = 0; i < 200000; ++i) {
        const int decimals = kFastDecimalsMin + static_cast<int>(random() % (kFastDecimalsMax - kFastDecimalsMin + 1));
        const double scale = std::pow(10.0, static_cast<int>(random() % 20) - 6);
        double value = std::uniform_real_distribution<double>(-1, 1)(random) * scale;
        if (i % 3 == 0) value = std::round(value * 2e4) / 2e4;
        if (!(std::fabs(value) < std::pow(10.0, 15 - decimals))) continue;
        ASSERT_EQ(InPlacePair(value, 1.0, decimals), PrintfField(value, decimals) + PrintfField(1.0, decimals))
            << value << " with " << decimals << " decimals";
    }
}

TEST(PairLines, OtherValuesAndDecimalsAreLeftToTheGeneralWriter) {
    EXPECT_EQ(InPlacePair(0x1p53, 1, 3), "(not written)");
    EXPECT_EQ(InPlacePair(1e12, 1, 3), "(not written)");
    EXPECT_EQ(InPlacePair(1, -1e6, 9), "(not written)");
    EXPECT_EQ(InPlacePair(0.0005, 1e12, 3), "(not written)");  // a tie, which takes the slow way
    EXPECT_EQ(InPlacePair(1, -INFINITY, 3), "(not written)");
    EXPECT_EQ(InPlacePair(1, NAN, 3), "(not written)");
    EXPECT_EQ(InPlacePair(1, 2, 2), "(not written)");
    EXPECT_EQ(InPlacePair(1, 2, 10), "(not written)");
}

// RewritePlainPairLines takes a line exactly where ReadPlainPair does, with
// the same values, wherever the line stands: its numbers ending at every
// distance from the input's start (the word-wise reads may not look before
// it), with room after it for whole-word reads and without, and after every
// kind of line break.
TEST(PairLines, FastReaderTakesWhatReadPlainPairTakes) {
    const struct {
        std::string line;
        bool plain;
    } lines[] = {
        {"126744.639 -63613.701", true},
        {"  140.767593147  34.863855624", true},
        {"139.767123456789 35.12345678901", true},   // 31 bytes
        {"139.767123456789 35.123456789012", true},  // 32 bytes
        {"140.767592415729 34.8638563188675", true},  // 15 digits each, as "%.15g" gives degrees
        {" -139.767123456789 -35.1234567890123 trailing12", true},   // 47 bytes: the break last in a 48-byte window
        {" -139.767123456789 -35.1234567890123 trailing123", true},  // 48 bytes: the break just beyond it
        {"   -12345.678   123456.789 ", true},
        {"1234567890.12345 12345678.9012345", true},  // 15 digits each
        {"1234567890123456 1", false},               // 16 digits
        {"1 0.000000000000001", false},
        {"+.5 -5.", true},
        {"-0 -0.0", true},
        {"\t\x01 7 \t 8", true},  // blanks are all bytes up to the space
        {"1 2 trailing words", true},
        {"1 2" + std::string(40, ' '), true},
        {"1\t2", false},
        {"1 2\t", false},
        {"1 2x", false},
        {"1 2\x1f", false},
        {"1.2.3 4", false},
        {"- 1 2", false},
        {"1 .", false},
        {"1 ", false},
        {"   ", false},
        {"", false},
        {"1e5 2", false},
        {"12 -", false},
    };
    CoordinateTransform transform;
    transform.a = 0.6;
    transform.b = 0.8;
    transform.centreP = -1000.25;
    transform.centreQ = 500.5;
    for (const auto& [line, plain] : lines) {
        double p = 0, q = 0;
        ASSERT_EQ(ReadPlainPair(line, p, q), plain) << line;
        const auto [first, second] = ApplyTransform(transform, p, q);
        char expected[kPairLineRoom];
        char* expectedEnd = expected;
        const bool writable = plain && WritePairInPlace(expectedEnd, first, second, 3);
        for (const std::string lineBreak : {"\r\n", "\n", "\r"}) {
            for (size_t offset = 0; offset < 40; ++offset) {
                for (const bool roomAfter : {true, false}) {
                    SCOPED_TRACE(testing::Message() << '"' << line << "\" at " << offset << (roomAfter ? "" : " at the end"));
                    // A plain line before, padded to put the line `offset` bytes on.
                    const std::string before = offset < 5 ? std::string(offset, ' ') : std::string(offset - 5, ' ') + "1 2\r\n";
                    const std::string input = before + line + lineBreak + (roomAfter ? std::string(100, '#') : "");
                    ConversionStats stats;
                    char output[2 * kPairLineRoom];
                    char* out = output;
                    size_t count = 0;
                    PairLineShapes shapes;
                    const size_t taken = RewritePlainPairLines(transform, 3, input, true, 2, out, stats, count, shapes);
                    const size_t linesBefore = offset < 5 ? 0 : 1;
                    ASSERT_EQ(count, linesBefore + (writable ? 1 : 0));
                    if (!writable) continue;
                    EXPECT_EQ(taken, before.size() + line.size() + lineBreak.size());
                    EXPECT_EQ(std::string(out - (expectedEnd - expected) - 2, out - 2), std::string(expected, expectedEnd));
                    // The extent, of the line before too, as the general rules grow it.
                    double extent[] = {first, first, second, second};
                    if (linesBefore == 1) {
                        const auto [firstBefore, secondBefore] = ApplyTransform(transform, 1, 2);
                        extent[0] = std::min(firstBefore, first);
                        extent[1] = std::max(firstBefore, first);
                        extent[2] = std::min(secondBefore, second);
                        extent[3] = std::max(secondBefore, second);
                    }
                    const double found[] = {stats.minFirst, stats.maxFirst, stats.minSecond, stats.maxSecond};
                    EXPECT_EQ(std::memcmp(found, extent, sizeof extent), 0);
                }
            }
        }
    }
}

// A line that differs from a line before in one byte is read as
// ReadPlainPair reads it on its own, though most lines are read as the
// pattern of a line before, of the same call or of an earlier one: each
// byte of plain lines replaced by each of the bytes that change how a line
// reads, after each kind of line break.
TEST(PairLines, LinesLikeTheOneBeforeAreReadOnTheirOwn) {
    const std::string lines[] = {"126744.639 -63613.701", "  -140.767593147 34.86385562", "1 2", "12.5 -7 text 9",
                                 "1234567.12345678 -0.5", "7 8" + std::string(25, ' '),
                                 "-140.767592415729 34.8638563188675 x"};
    const std::string replacements = "09/: .-+\t\r\nx\x01";
    CoordinateTransform transform;
    transform.a = 0.6;
    transform.b = 0.8;
    for (const std::string& line : lines) {
        for (const std::string lineBreak : {"\r\n", "\n", "\r"}) {
            for (size_t at = 0; at < line.size() + lineBreak.size(); ++at) {
                for (const char replacement : replacements) {
                    std::string changed = line + lineBreak;
                    changed[at] = replacement;
                    // Two shapes to try, and a line after the changed one
                    // that holds its break whole.
                    const std::string lines = line + lineBreak + "1 1\r\n" + changed + "1 1\r\n";
                    const std::string input = lines + std::string(100, '#');
                    SCOPED_TRACE(testing::Message() << '"' << changed << '"');
                    // The plain lines at the start, each read on its own.
                    std::string expected;
                    size_t expectedLines = 0;
                    size_t lineStart = 0;
                    while (lineStart < lines.size()) {
                        const size_t lineEnd = input.find_first_of("\r\n", lineStart);
                        double p = 0, q = 0;
                        if (!ReadPlainPair(std::string_view(input).substr(lineStart, lineEnd - lineStart), p, q)) break;
                        const auto [first, second] = ApplyTransform(transform, p, q);
                        char fields[kPairLineRoom];
                        char* fieldsEnd = fields;
                        // Values too large for the fast writer stop the lines too.
                        if (!WritePairInPlace(fieldsEnd, first, second, 3)) break;
                        expected += std::string(fields, fieldsEnd) + "\r\n";
                        ++expectedLines;
                        lineStart = lineEnd + (input.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1);
                    }
                    // The first two lines in a call of their own.
                    ConversionStats stats;
                    PairLineShapes shapes;
                    char output[4 * kPairLineRoom];
                    char* out = output;
                    size_t count = 0;
                    size_t taken = RewritePlainPairLines(transform, 3, input, true, 2, out, stats, count, shapes);
                    ASSERT_EQ(count, 2u);
                    size_t moreCount = 0;
                    taken += RewritePlainPairLines(transform, 3, std::string_view(input).substr(taken), true, 4, out,
                                                   stats, moreCount, shapes);
                    ASSERT_EQ(count + moreCount, expectedLines);
                    EXPECT_EQ(taken, lineStart);
                    EXPECT_EQ(std::string(output, out), expected);
                }
            }
        }
    }
}

// One rewrite of `map`, read in chunks of `chunk` bytes.
struct Run {
    std::string output;
    std::string message;
    uint64_t line = 0;
    ConversionStats stats;
    std::vector<uint64_t> progress;
};

Run Rewrite(ConversionOptions options, bool fast, const std::string& map, size_t chunk) {
    options.fastPairLines = fast;
    Run run;
    size_t position = 0;
    try {
        RewriteMif(
            options,
            [&](char* buffer, size_t size) {
                const size_t count = std::min({size, chunk, map.size() - position});
                std::memcpy(buffer, map.data() + position, count);
                position += count;
                return count;
            },
            [&](const char* data, size_t size) { run.output.append(data, size); }, run.stats,
            [&](uint64_t bytesRead) { run.progress.push_back(bytesRead); });
    } catch (const MapFileError& error) {
        run.message = error.what();
        run.line = error.line();
    } catch (const Error& error) {
        run.message = error.what();
    }
    return run;
}

// Both paths give the same bytes, stats and failure.
void ExpectSamePaths(const ConversionOptions& options, const std::string& map, size_t chunk = 1 << 20) {
    const Run fast = Rewrite(options, true, map, chunk);
    const Run general = Rewrite(options, false, map, chunk);
    ASSERT_EQ(fast.message, general.message);
    EXPECT_EQ(fast.line, general.line);
    ASSERT_EQ(fast.output, general.output);
    const ConversionStats& a = fast.stats;
    const ConversionStats& b = general.stats;
    EXPECT_EQ(a.pairs, b.pairs);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.objects, b.objects);
    EXPECT_EQ(a.mifBytesRead, b.mifBytesRead);
    EXPECT_EQ(a.mifBytesWritten, b.mifBytesWritten);
    EXPECT_EQ(a.decimals, b.decimals);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.linesWithoutCount, b.linesWithoutCount);
    EXPECT_EQ(a.firstLineWithoutCount, b.firstLineWithoutCount);
    EXPECT_EQ(fast.progress, general.progress);
    if (a.pairs > 0) {
        // Compared by their bits: even the sign of a zero bound agrees.
        const double fastExtent[] = {a.minFirst, a.maxFirst, a.minSecond, a.maxSecond};
        const double generalExtent[] = {b.minFirst, b.maxFirst, b.minSecond, b.maxSecond};
        EXPECT_EQ(std::memcmp(fastExtent, generalExtent, sizeof fastExtent), 0);
    }
}

std::vector<ConversionOptions> OptionsToCompare() {
    std::vector<ConversionOptions> all;
    for (const double degrees : {0.0, 30.25, -90.0, 181.5}) {
        for (const std::optional<int> decimals : {std::optional<int>(), std::optional<int>(0), std::optional<int>(3),
                                                  std::optional<int>(6), std::optional<int>(9), std::optional<int>(15)}) {
            ConversionOptions options;
            const double radians = degrees * std::numbers::pi / 180;
            options.transform.a = std::cos(radians);
            options.transform.b = std::sin(radians);
            options.transform.centreP = options.transform.originP = degrees == 0 ? 0 : -12345.678;
            options.transform.centreQ = options.transform.originQ = degrees == 0 ? 0 : 139.75;
            options.decimals = decimals;
            options.exactShapes = decimals == 6;
            all.push_back(options);
        }
    }
    return all;
}

TEST(PairLines, BothPathsAgreeOnTheSamples) {
    size_t maps = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(HELMERT_TEST_DATA "/samples")) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (!entry.is_regular_file() || extension != ".mif") continue;
        ++maps;
        const std::string map = ReadFile(entry.path());
        for (const ConversionOptions& options : OptionsToCompare()) {
            SCOPED_TRACE(entry.path().string());
            ExpectSamePaths(options, map);
            ExpectSamePaths(options, map, 7);
        }
    }
    EXPECT_GT(maps, 5u);
}

TEST(PairLines, BothPathsAgreeOnTheFuzzCorpus) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(HELMERT_TEST_DATA "/fuzz/mif_rewrite_fuzz")) {
        if (!entry.is_regular_file()) continue;
        const std::string map = ReadFile(entry.path());
        for (const ConversionOptions& options : OptionsToCompare()) {
            SCOPED_TRACE(entry.path().string());
            ExpectSamePaths(options, map);
        }
    }
}

// A map of polylines whose pair lines take the forms real files and broken
// ones show, ending in `lineEnd` (or all kinds of ends when empty).
std::string GeneratedMap(uint64_t seed, bool degrees, const std::string& lineEnd, bool withBadLine) {
    std::mt19937_64 random(seed);
    const char* const ends[] = {"\r\n", "\n", "\r"};
    const auto end = [&] { return lineEnd.empty() ? std::string(ends[random() % 3]) : lineEnd; };
    std::string map = "Version 300" + end();
    if (!degrees) map += "CoordSys NonEarth Units \"m\" Bounds (-300000, -300000) (300000, 300000)" + end();
    map += "Columns 1" + end() + "  id Integer" + end() + "Data" + end();
    const auto number = [&](int form) {
        char text[400];
        const double value = std::uniform_real_distribution<double>(-1, 1)(random);
        switch (form) {
        case 0: std::snprintf(text, sizeof text, "%.3f", value * 300000); break;
        case 1: std::snprintf(text, sizeof text, "%.9f", value * 180); break;
        case 2: std::snprintf(text, sizeof text, "+%.2f", value * 1000); break;
        case 3: std::snprintf(text, sizeof text, "%.4e", value * 1e5); break;
        case 4: std::snprintf(text, sizeof text, "%.0f", value * 1e15); break;  // up to 16 digits
        case 5: std::snprintf(text, sizeof text, "%g", value * 1e300); break;
        case 6: std::snprintf(text, sizeof text, "%g", value * 1e-310); break;
        case 7: std::snprintf(text, sizeof text, "%s", value < 0 ? ".5" : "5."); break;
        case 8: std::snprintf(text, sizeof text, "%.15f", value); break;
        case 10: std::snprintf(text, sizeof text, "%.15g", value * 180); break;  // degrees as most writers give them
        default: std::snprintf(text, sizeof text, "%.1f", std::round(value * 4) / 4 + 0.0005); break;
        }
        return std::string(text);
    };
    for (int object = 0; object < 40; ++object) {
        const int pairs = 1 + static_cast<int>(random() % 150);
        map += "Pline " + std::to_string(pairs) + end();
        const bool plain = random() % 4 != 0;
        for (int i = 0; i < pairs; ++i) {
            const int form = plain ? (degrees ? 1 + 9 * (object % 2) : 0) : static_cast<int>(random() % 10);
            std::string line = number(form) + (random() % 8 == 0 ? "\t" : " ") + number(form);
            if (random() % 10 == 0) line = std::string(random() % 3, ' ') + "\t" + line;
            if (random() % 10 == 0) line += "   ";
            if (random() % 20 == 0) line += " trailing words";
            map += line + end();
        }
        map += "    Pen (1,2,0)" + end();
        // An indented object at the top level, and a clause where a
        // section's count belongs, which ends its object.
        if (object % 7 == 3) {
            map += "  Point 1 2" + end() + "\tPline Multiple 2" + end() + " 1" + end() + "5 6" + end() +
                   "    Pen (1,2,0)" + end();
        }
    }
    if (withBadLine) map += "Pline 2" + end() + "1 2" + end() + "1 x2" + end();
    return map;
}

TEST(PairLines, BothPathsAgreeOnGeneratedMaps) {
    const struct {
        bool degrees;
        std::string lineEnd;
        bool badLine;
    } kinds[] = {{false, "\r\n", false}, {true, "\r\n", false}, {false, "\n", true},
                 {true, "\r", false},    {false, "", true},     {true, "", false}};
    uint64_t seed = 1;
    for (const auto& kind : kinds) {
        const std::string map = GeneratedMap(seed++, kind.degrees, kind.lineEnd, kind.badLine);
        for (const ConversionOptions& options : OptionsToCompare()) {
            SCOPED_TRACE(testing::Message() << "map " << seed - 1 << ", " << options.decimals.value_or(-1) << " decimals");
            // Chunks that cut lines, breaks and CR LF pairs anywhere.
            for (const size_t chunk : {size_t{1} << 20, size_t{1}, size_t{13}, size_t{4099}}) ExpectSamePaths(options, map, chunk);
        }
    }
}

TEST(PairLines, BothPathsAgreeWhereverAReadEnds) {
    // Reads that end inside a number, between CR and LF, and after a last
    // line without a break.
    for (const std::string& map : {std::string("Pline 4\r\n1 2\r\n3 4\r\n-5.25 6\r\n7 8\r\n"),
                                   std::string("Pline 4\r1 2\r3 4\r\r5 6\r7 8"), std::string("Pline 3\n1 2\n3 4\n5 6")}) {
        for (size_t chunk = 1; chunk <= map.size(); ++chunk) {
            SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
            ExpectSamePaths(ConversionOptions{}, map, chunk);
        }
    }
}

TEST(PairLines, BothPathsAgreeOnLinesTooLongToHold) {
    // A pair line of more than a MiB, and one just within, among plain ones.
    const std::string blanks(kLongestWholeLine + 10, ' ');
    for (const std::string& longLine : {"1.5 2.5" + blanks, "1.5 2.5" + blanks.substr(0, 1000), blanks + "1 2"}) {
        const std::string map = "Pline 4\r\n1 2\r\n" + longLine + "\r\n3 4\r\n5 6\r\n";
        ExpectSamePaths(ConversionOptions{}, map);
        ExpectSamePaths(ConversionOptions{}, map, 4096);
    }
}

}  // namespace
}  // namespace helmert
