// One map rewritten on several threads: the blocks it is cut into give the
// output, the stats and the failures of one thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "rewrite/block_rewrite.h"
#include "rewrite/mif_rewrite.h"
#include "transforms/rotation.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

// Holds the result of one run for comparison across thread counts. When a MapFileError is thrown,
// the output is cleared, so a failed run compares only by its message and line.
struct Outcome {
    std::string output;
    ConversionStats stats;
    std::string failure;  // empty when the run succeeded
    uint64_t failureLine = 0;
};

ConversionOptions Options(bool exactShapes = false) {
    // Every run uses the same parameters, read from five field texts with '.' as the separator, so
    // outputs can be compared byte for byte.
    RotationParameters parameters;
    ReadParameters(parameters, "1200.5", "-3400.25", "33", "20", "10", '.');
    ConversionOptions options{TransformFromRotation(parameters), std::nullopt};
    // Turns on the exact-shapes conversion for the second pass that each test makes.
    options.exactShapes = exactShapes;
    return options;
}

// `input` from `position` on, up to `most` bytes a read.
ByteSource StringSource(const std::string& input, size_t& position, size_t most = SIZE_MAX) {
    // The lambda captures the input and the position by reference, so both must outlive the
    // source. Afterwards, the position shows how far the run read. Each read copies min(size,
    // most, remaining) bytes and returns 0 once the input is used up.
    return [&input, &position, most](char* buffer, size_t size) {
        const size_t count = std::min({size, most, input.size() - position});
        input.copy(buffer, count, position);
        position += count;
        return count;
    };
}

// Rewrites `input` on `threads` threads, in blocks of `blockSize` bytes (0:
// the size the threads choose), the source handing over 4096 bytes a read.
Outcome Rewrite(const std::string& input, unsigned threads, size_t blockSize,
                ConversionOptions options = Options()) {
    Outcome outcome;
    size_t position = 0;
    // With 4096-byte reads, read edges fall inside lines and objects. The sink appends each write
    // in the order the rewriter makes them.
    const ByteSource source = StringSource(input, position, 4096);
    const ByteSink sink = [&](const char* data, size_t size) { outcome.output.append(data, size); };
    options.threads = threads;
    try {
        // A block size of 0 leaves the choice to RewriteMif. The one-thread reference run takes
        // this path too.
        if (blockSize == 0) {
            RewriteMif(options, source, sink, outcome.stats);
        } else {
            RewriteMifInBlocks(options, source, sink, outcome.stats, {}, blockSize);
        }
    } catch (const MapFileError& error) {
        outcome.failure = error.what();
        outcome.failureLine = error.line();
        // Output written before the failure is dropped, because ExpectSame does not compare output
        // once a failure is expected.
        outcome.output.clear();
    }
    return outcome;
}

// Compares each stats member on its own, so a mismatch names the member that differs.
void ExpectSame(const Outcome& expected, const Outcome& actual, const std::string& what, bool endMark = false) {
    SCOPED_TRACE(what);
    EXPECT_EQ(expected.failure, actual.failure);
    EXPECT_EQ(expected.failureLine, actual.failureLine);
    // When the reference run failed, matching the message and line is all that is required.
    if (!expected.failure.empty()) return;
    EXPECT_TRUE(expected.output == actual.output) << "outputs differ";
    const ConversionStats& e = expected.stats;
    const ConversionStats& a = actual.stats;
    EXPECT_EQ(e.objects, a.objects);
    EXPECT_EQ(e.pairs, a.pairs);
    EXPECT_EQ(e.uprightShapes, a.uprightShapes);
    EXPECT_EQ(e.lines, a.lines);
    // Past an end mark, what was read depends on the size of the reads.
    if (!endMark) {
        EXPECT_EQ(e.mifBytesRead, a.mifBytesRead);
    }
    EXPECT_EQ(e.mifBytesWritten, a.mifBytesWritten);
    EXPECT_EQ(e.minFirst, a.minFirst);
    EXPECT_EQ(e.maxFirst, a.maxFirst);
    EXPECT_EQ(e.minSecond, a.minSecond);
    EXPECT_EQ(e.maxSecond, a.maxSecond);
    EXPECT_EQ(e.unit, a.unit);
    EXPECT_EQ(e.decimals, a.decimals);
    EXPECT_EQ(e.dataLine, a.dataLine);
    EXPECT_EQ(e.warnings, a.warnings);
    EXPECT_EQ(e.linesWithoutCount, a.linesWithoutCount);
    EXPECT_EQ(e.firstLineWithoutCount, a.firstLineWithoutCount);
    EXPECT_EQ(e.firstLineWithoutCountText, a.firstLineWithoutCountText);
}

// Every thread count and block size gives what one thread gives.
void ExpectSameOnEveryThreadCount(const std::string& input, const std::string& what,
                                  const ConversionOptions& options = Options()) {
    // The reference is one thread with its own block choice. Any 0x1A byte in the input counts as
    // an end mark, and then bytes read are not compared.
    const Outcome expected = Rewrite(input, 1, 0, options);
    const bool endMark = input.find('\x1a') != std::string::npos;
    for (unsigned threads : {2u, 3u, 4u}) {
        // Blocks from 24 bytes up to 5000 bytes, plus the size the threads choose, put block edges
        // inside pairs, clauses and keyword lines at many different places.
        for (size_t blockSize : {size_t{0}, size_t{24}, size_t{97}, size_t{512}, size_t{5000}}) {
            ExpectSame(expected, Rewrite(input, threads, blockSize, options),
                       what + ", threads " + std::to_string(threads) + ", blocks " + std::to_string(blockSize),
                       endMark);
        }
    }
}

// Replaces each '\n' with lineEnd, so the same map is tested with LF, CRLF and lone CR line ends.
std::string WithLineEnds(std::string text, const std::string& lineEnd) {
    std::string result;
    for (char c : text) {
        if (c == '\n') {
            result += lineEnd;
        } else {
            result += c;
        }
    }
    return result;
}

// A header ending in Data and a blank line, to which the tests append objects.
const char* const kHeader =
    "Version 300\n"
    "Charset \"WindowsJapanese\"\n"
    "CoordSys NonEarth Units \"m\" Bounds (-9000, -9000) (9000, 9000)\n"
    "Columns 2\n"
    "  Region Integer\n"
    "  Text Char(10)\n"
    "Data\n"
    "\n";

// A map of every object form, with lines inside objects that begin like an
// object's keyword at column 0: a TEXT string, collection parts, a count
// line that is the next object, a bare PLINE, held TEXT clauses.
std::string GeneratedMap(int objects, unsigned seed) {
    // A fixed seed makes a given seed produce the same map on every run, so any failure can be
    // repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-5000, 5000);
    std::ostringstream map;
    // Ten significant digits give pair lines of varied lengths.
    map.precision(10);
    map << kHeader;
    auto pair = [&] { map << coordinate(random) << ' ' << coordinate(random) << '\n'; };
    for (int i = 0; i < objects; ++i) {
        // There are 16 outcomes; cases 0 to 14 are the object forms, and the remaining one writes
        // None.
        switch (random() % 16) {
        case 0:
            // A region of two polygons, with 3 and 4 pairs, followed by its Pen, Brush and Center
            // clauses.
            map << "Region 2\n  3\n";
            for (int k = 0; k < 3; ++k) pair();
            map << "4\n";
            for (int k = 0; k < 4; ++k) pair();
            map << "    Pen (1,2,0)\n    Brush (2,16777215,16777215)\n    Center " << coordinate(random) << ' '
                << coordinate(random) << '\n';
            break;
        case 1:
            // Fewer polygons than the count says: the next object follows.
            map << "Region 3\n 2\n";
            pair();
            pair();
            break;
        case 2:
            map << "Pline " << 5 << '\n';
            for (int k = 0; k < 5; ++k) pair();
            map << "    Pen (1,2,0)\n";
            break;
        case 3:
            map << "Pline\n3\n";
            for (int k = 0; k < 3; ++k) pair();
            break;
        case 4:
            // A bare PLINE without its count: the next object follows.
            map << "PLINE\n";
            break;
        case 5:
            map << "Pline Multiple 2\n2\n";
            pair();
            pair();
            map << "  2\n";
            pair();
            pair();
            break;
        case 6:
            // The string on its own line, read as text whatever it says.
            map << "Text\nRegion 2\n";
            map << "    " << coordinate(random) << ' ' << coordinate(random) << ' ' << coordinate(random) << ' '
                << coordinate(random) << '\n';
            map << "    Font (\"Arial\",0,0,0)\n    Angle 12.5\n    Label Line Arrow 10 20\n";
            break;
        case 7:
            // A quoted string that starts like a Pline keyword must not start an object.
            map << "Text \"Pline 3\"\n    1 2 3 4\n    Font (\"Arial\",0,0,0)\n";
            break;
        case 8:
            // The collection's Region and Pline parts begin at column 0 like top-level objects.
            map << "Collection 2\nRegion 1\n  2\n";
            pair();
            pair();
            map << "Pline 2\n";
            pair();
            pair();
            break;
        case 9:
            map << "Multipoint 3\n";
            for (int k = 0; k < 3; ++k) pair();
            break;
        case 10:
            map << "Point " << coordinate(random) << ' ' << coordinate(random) << "\n    Symbol (35,0,12)\n";
            break;
        case 11:
            map << "Line 1 2 3 4\nRect 1 2 30 40\nRoundrect 1 2 30 40 5\nEllipse 1 2 30 40\n";
            break;
        case 12:
            // One Arc has its angles on the next line and one has them on the same line.
            map << "Arc 1 2 30 40\n  10 20\nArc 1 2 30 40 10 20\n";
            break;
        case 13:
            // Keywords indented at the top level start objects; inside an
            // object, indented lines keep their meaning.
            map << "  Point 1 2\n\tLine 1 2 3 4\n   Pline 2\n";
            pair();
            pair();
            map << "    Pen (1,2,0)\n  None\n";
            break;
        case 14:
            // A clause where a count belongs ends the object.
            map << "Region 2\n  2\n";
            pair();
            pair();
            map << "    Pen (1,2,0)\n    Center 1 2\n";
            break;
        default:
            map << "None\n";
            break;
        }
    }
    return map.str();
}

std::vector<fs::path> SampleMaps() {
    std::vector<fs::path> maps;
    // Walks the samples folder recursively and keeps .mif files in any letter case. Sorting makes
    // the order of runs the same every time.
    for (const auto& entry : fs::recursive_directory_iterator(HELMERT_TEST_DATA "/samples")) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == ".mif") maps.push_back(entry.path());
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Binary mode passes CR bytes and 0x1A through unchanged, so they reach the rewriter as
    // stored.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(BlockRewrite, SampleMapsAreTheSameOnEveryThreadCount) {
    const std::vector<fs::path> maps = SampleMaps();
    ASSERT_FALSE(maps.empty());
    for (const fs::path& map : maps) {
        const std::string input = ReadFile(map);
        ExpectSameOnEveryThreadCount(input, map.filename().string());
        ExpectSameOnEveryThreadCount(input, map.filename().string() + " exact", Options(true));
    }
}

TEST(BlockRewrite, FuzzCorpusIsTheSameOnEveryThreadCount) {
    for (const auto& entry : fs::directory_iterator(HELMERT_TEST_DATA "/fuzz/mif_rewrite_fuzz")) {
        // After the four bytes that choose the turn, the map.
        const std::string file = ReadFile(entry.path());
        // Only a file longer than four bytes loses its first four; a shorter file is used whole.
        const std::string input = file.size() > 4 ? file.substr(4) : file;
        ExpectSameOnEveryThreadCount(input, entry.path().filename().string());
        ExpectSameOnEveryThreadCount(input, entry.path().filename().string() + " exact", Options(true));
    }
}

TEST(BlockRewrite, GeneratedMapsAreTheSameOnEveryThreadCountAndLineEnd) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::string map = GeneratedMap(400, seed);
        for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
            const std::string input = WithLineEnds(map, lineEnd);
            // strlen labels the line end as 1 for LF or lone CR and 2 for CRLF.
            const std::string what = "seed " + std::to_string(seed) + ", line end " + std::to_string(strlen(lineEnd));
            ExpectSameOnEveryThreadCount(input, what);
            ExpectSameOnEveryThreadCount(input, what + " exact", Options(true));
        }
    }
}

TEST(BlockRewrite, ALargeMapUsesItsBlocks) {
    // Blocks of the size the threads choose, many of them.
    const std::string input = WithLineEnds(GeneratedMap(60000, 7), "\r\n");
    // More than 3 MiB of input, so that the block size the threads choose yields many blocks.
    ASSERT_GT(input.size(), size_t{3} << 20);
    const Outcome expected = Rewrite(input, 1, 0);
    for (unsigned threads : {2u, 4u}) ExpectSame(expected, Rewrite(input, threads, 0), std::to_string(threads));
}

TEST(BlockRewrite, LongLinesAreCopiedWholeInsideBlocks) {
    // Longer than a line the reader holds whole: inside a block's own work
    // only with blocks larger than the line.
    const std::string longText(kLongestWholeLine + kReadChunk + 7, 'x');
    const std::string map = GeneratedMap(60000, 4);
    const std::string object = "Pline 2\n1 2\n3 4\n    Pen " + longText + "\n";
    // 17/20 of the way through, the object goes in at the start of the next Point line; the +1
    // skips the newline so the object begins at column 0.
    const size_t middle = map.find("\nPoint", map.size() / 20 * 17) + 1;
    // The long object is placed once inside the map and once as the very last object of the input.
    for (const std::string& input : {map.substr(0, middle) + object + map.substr(middle), map + object}) {
        const Outcome expected = Rewrite(input, 1, 0);
        ASSERT_TRUE(expected.failure.empty());
        // Blocks of 4 MiB are larger than the line; 5000-byte blocks make it cross many block
        // edges.
        for (size_t blockSize : {size_t{0}, size_t{5000}, size_t{4} << 20})
            ExpectSame(expected, Rewrite(input, 2, blockSize), "blocks " + std::to_string(blockSize));
    }
}

TEST(BlockRewrite, TinyMapsAreTheSame) {
    for (const std::string& input :
         {std::string(), std::string("Data\n"), std::string(kHeader), std::string(kHeader) + "Point 1 2",
          std::string(kHeader) + "Region 1\n 1\n1 2\r", std::string("Point 1 2\nPline 2\n1 2\n3 4\n"),
          std::string(kHeader) + "Point 1 2\x1a" + "Point x y\n"}) {
        ExpectSameOnEveryThreadCount(input, "tiny map of " + std::to_string(input.size()) + " bytes");
    }
}

TEST(BlockRewrite, AFailureNamesTheSameLine) {
    const std::string map = GeneratedMap(300, 5);
    struct Case {
        std::string bad;
        const char* what;
    };
    // Each bad object fails in its own way: on a keyword line, on a pair line, by a region ending
    // early, or on a line where Arc expects its angles.
    for (const Case& c : {Case{"Point 1 x\n", "keyword line"}, Case{"Pline 2\n1 2\n3 y\n", "pair line"},
                          Case{"Region 1\n 2\n1 2\n", "region cut short"}, Case{"Arc 1 2 3 4\nNone\n", "angle line"}}) {
        for (size_t at : {map.size() / 2, map.size()}) {
            // Just before an object's keyword line.
            const size_t cut = at == map.size() ? at : map.find("\nPoint", at) + 1;
            const std::string input = map.substr(0, cut) + c.bad + map.substr(cut);
            const Outcome expected = Rewrite(input, 1, 0);
            // Each case must fail on one thread; otherwise, the comparison would test only
            // success.
            ASSERT_FALSE(expected.failure.empty()) << c.what;
            ExpectSameOnEveryThreadCount(input, c.what);
        }
    }
}

// An Error thrown by the sink must reach the caller as that same Error, on every thread count, and
// not as a MapFileError.
TEST(BlockRewrite, AFailingSinkFailsAsItself) {
    const std::string input = GeneratedMap(20000, 4);
    for (unsigned threads : {1u, 2u, 4u}) {
        // Fails early at 1000 bytes, or halfway, when later blocks may already be in progress.
        for (size_t failAt : {size_t{1000}, input.size() / 2}) {
            size_t position = 0, written = 0;
            ConversionOptions options = Options();
            options.threads = threads;
            ConversionStats stats;
            try {
                RewriteMif(
                    options,
                    StringSource(input, position),
                    [&](const char*, size_t size) {
                        written += size;
                        // Once the bytes written pass failAt, the sink throws, and it keeps
                        // throwing on every later write.
                        if (written > failAt) throw Error("I/O エラー (28)");
                    },
                    stats);
                // Reaching this line means the sink's failure was lost.
                ADD_FAILURE() << "no failure";
            } catch (const MapFileError& error) {
                ADD_FAILURE() << "failed as the map's text: " << error.what();
            } catch (const Error& error) {
                EXPECT_STREQ(error.what(), "I/O エラー (28)");
            }
        }
    }
}

TEST(BlockRewrite, AStopEndsTheRunWithItsThreads) {
    const std::string input = GeneratedMap(60000, 9);
    // Stops at the first progress report, at 1 MiB, or at 3 MiB of bytes.
    for (uint64_t stopAt : {uint64_t{1}, uint64_t{1} << 20, uint64_t{3} << 20}) {
        size_t position = 0;
        ConversionOptions options = Options();
        options.threads = 2;
        ConversionStats stats;
        EXPECT_THROW(RewriteMif(
                         options,
                         StringSource(input, position),
                         [](const char*, size_t) {}, stats,
                         [&](uint64_t bytes) {
                             // The progress callback receives the count of bytes so far. Throwing
                             // Cancelled from it must end the run together with its worker
                             // threads.
                             if (bytes >= stopAt) throw Cancelled();
                         }),
                     Cancelled);
        // The source position being short of the end shows that the run stopped reading before it
        // reached the end.
        EXPECT_LT(position, input.size());
    }
}

}  // namespace
}  // namespace helmert
