/*
 * Writes the keyword and count lines, counted pair lines and each transformed coordinate pair,
 * keeping the running minimum and maximum of written values in m_stats. When m_fastPairLines is
 * set, PairLines first tries PlainPairLines, which rewrites batches of whole lines straight from
 * the reader's buffer into m_out. When a batch stops, PairLines reads one line at a time through
 * NeededLine. Number parsing throws Error quoting the token, uppercased when it comes from a
 * keyword line.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "platform/text_encoding.h"
#include "rewrite/mif_rewriter.h"

namespace helmert {
namespace {

// A line quoted in a warning is quoted by its beginning.
constexpr size_t kQuotedLineBytes = 80;

}  // namespace

void MifRewriter::WriteKeywordAndCount(std::string_view keyword, int32_t count) {
    m_out += keyword;
    m_out += ' ';
    AppendInteger(count);
    EndLine();
}

void MifRewriter::AppendInteger(int64_t value) {
    // 24 bytes hold any int64_t, sign included.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out += std::string_view(buffer, result.ptr - buffer);
}

bool MifRewriter::PolygonWithCountLine() {
    std::string_view countLine;
    // Returns false at end of input, or when the line holds no count; that line is put back so it
    // is read as the next object.
    if (!NextLineStart(countLine)) return false;
    int32_t points = 0;
    if (!m_reader.Whole() || !ReadCountLine(countLine, points)) {
        NoteNoCount(countLine);
        PutBack(countLine);
        return false;
    }
    m_out += ' ';
    AppendInteger(points);
    EndLine();
    PairLines(points);
    return true;
}

void MifRewriter::NoteNoCount(std::string_view line) {
    // Only the first line is quoted, by its beginning.
    if (m_stats.linesWithoutCount++ > 0) return;
    m_stats.firstLineWithoutCount = m_lineNumber;
    const std::string_view shown = Trim(line);
    const size_t length = CharacterBoundary(shown, kQuotedLineBytes);
    m_stats.firstLineWithoutCountText = DisplayText(shown.substr(0, length));
    // An ellipsis marks a quote cut at kQuotedLineBytes or a line the reader did not hold whole.
    if (length < shown.size() || !m_reader.Whole()) m_stats.firstLineWithoutCountText += "…";
}

void MifRewriter::PairLines(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // Example: count 100 and a batch of 60 lines sets i to 60. One line then goes the slow
        // way, and the loop increment makes i 61 before the next batch.
        if (m_fastPairLines) {
            i += static_cast<int32_t>(PlainPairLines(static_cast<size_t>(count - i)));
            if (i == count) break;
        }
        std::string_view line;
        NeededLine(line);
        double p, q;
        // ReadPlainPair tries the plain form first; otherwise the two numbers are read token by
        // token so a bad one is reported.
        if (!ReadPlainPair(line, p, q)) {
            p = PointLineNumber(line);
            q = PointLineNumber(line);
        }
        AppendPair(p, q);
        EndLine();
    }
}

size_t MifRewriter::PlainPairLines(size_t count) {
    // The fast path needs the reader to hold whole lines; 0 hands everything to the slow path.
    if (!m_reader.Whole()) return 0;
    size_t done = 0;
    while (done < count) {
        char* out = m_out.Reserve(kPairBatch * kPairLineRoom);
        size_t lines = 0;
        const size_t taken = RewritePlainPairLines(m_transform, m_decimals, m_reader.Buffered(), m_reader.InputEnds(),
                                                   count - done, out, m_stats, lines, m_shapes);
        if (lines == 0) break;
        m_out.Commit(out);
        m_reader.Consume(taken);
        m_stats.lines += lines;
        m_lineNumber += lines;
        done += lines;
        if (FlushDue()) Flush();
        // A short batch stopped at a line it could not take, so the rest are left to PairLines.
        if (lines < kPairBatch && done < count) break;
    }
    return done;
}

double MifRewriter::PointLineNumber(std::string_view& rest) {
    const std::string_view token = SplitToken(rest);
    double value = 0;
    if (!ScanCoordinate(token, value)) throw Error(NotAFloatMessage(token));
    return value;
}

double MifRewriter::KeywordNumber(std::string_view& rest) {
    const std::string_view token = SplitToken(rest);
    double value = 0;
    if (!ScanCoordinate(token, value)) throw Error(NotAFloatMessage(UpperCopy(token)));
    return value;
}

void MifRewriter::KeywordPairs(std::string_view& rest, int pairs) {
    for (int i = 0; i < pairs; ++i) {
        const double p = KeywordNumber(rest);
        const double q = KeywordNumber(rest);
        AppendPair(p, q);
    }
}

void MifRewriter::AppendPair(double p, double q) {
    const auto [first, second] = ApplyTransform(m_transform, p, q);
    AppendTurnedPair(first, second);
}

void MifRewriter::AppendTurnedPair(double first, double second) {
    char* end = m_out.Reserve(64);
    // The fast writer fills the 64 reserved bytes; otherwise each field is written the general
    // way, and non-finite values throw the overflow error.
    if (WriteCoordinatePair(end, first, second, m_decimals)) {
        m_out.Commit(end);
    } else {
        if (!std::isfinite(first) || !std::isfinite(second)) throw Error(kFloatOverflowMessage);
        AppendField(first);
        AppendField(second);
    }
    // The first pair sets both bounds; later pairs widen them.
    if (m_stats.pairs == 0) {
        m_stats.minFirst = m_stats.maxFirst = first;
        m_stats.minSecond = m_stats.maxSecond = second;
    } else {
        m_stats.minFirst = std::min(m_stats.minFirst, first);
        m_stats.maxFirst = std::max(m_stats.maxFirst, first);
        m_stats.minSecond = std::min(m_stats.minSecond, second);
        m_stats.maxSecond = std::max(m_stats.maxSecond, second);
    }
    ++m_stats.pairs;
}

void MifRewriter::AppendField(double value) {
    std::string field;
    AppendCoordinateField(field, value, m_decimals);
    m_out += field;
}

void MifRewriter::AppendAligned(std::string_view text, size_t width) {
    std::string field;
    AppendAlignedField(field, text, width);
    m_out += field;
}

}  // namespace helmert
