#include "rewrite/mif_rewrite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_buffer.h"
#include "base/error.h"
#include "mif/style_clauses.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "platform/text_encoding.h"
#include "rewrite/block_rewrite.h"
#include "rewrite/exact_shapes.h"
#include "rewrite/pair_lines.h"

namespace helmert {
namespace {

constexpr size_t kFlushSize = 1 << 18;
// A CoordSys clause is a few hundred bytes; text beyond this is no part of one.
constexpr size_t kMaxCoordSysClause = 1 << 16;

// The clause lines of a TEXT held back until its Angle is known.
constexpr size_t kTextClauseLines = 64;
constexpr size_t kTextClauseBytes = 1 << 16;

std::string_view TrimStart(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

// The output collected in one buffer and handed to the sink in large writes.
class OutputBuffer {
public:
    OutputBuffer() : m_data(kFlushSize + kSlack) {}

    // Room for `count` more bytes, to be filled and then Commit()ed.
    char* Reserve(size_t count) {
        if (m_size + count > m_data.size()) m_data.Grow(std::max(m_data.size() * 2, m_size + count), m_size);
        return m_data.data() + m_size;
    }
    void Commit(const char* end) { m_size = static_cast<size_t>(end - m_data.data()); }

    void Append(std::string_view text) {
        char* at = Reserve(text.size());
        std::memcpy(at, text.data(), text.size());
        m_size += text.size();
    }
    OutputBuffer& operator+=(std::string_view text) {
        Append(text);
        return *this;
    }
    OutputBuffer& operator+=(char c) {
        *Reserve(1) = c;
        ++m_size;
        return *this;
    }

    const char* data() const { return m_data.data(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }

    // Writes into `buffer` from now on, from its start.
    void Adopt(ByteBuffer&& buffer) {
        if (buffer.size() < kFlushSize + kSlack) buffer = ByteBuffer(kFlushSize + kSlack);
        m_data = std::move(buffer);
        m_size = 0;
    }
    // The buffer with what was written, leaving an empty one.
    ByteBuffer Release() {
        m_size = 0;
        return std::exchange(m_data, ByteBuffer(0));
    }

    // Bytes that a batch of pair lines may take beyond the flush size.
    static constexpr size_t kSlack = kPairBatch * kPairLineRoom;

private:
    ByteBuffer m_data;
    size_t m_size = 0;
};

}  // namespace

class MifRewriter {
public:
    // With `blockDecimals`, the rewriter starts between two objects of the
    // Data section, writing coordinates with those decimals.
    MifRewriter(const ConversionOptions& options, LineReader& reader, const ByteSink& sink,
                ConversionStats& stats, std::optional<int> blockDecimals = std::nullopt)
        : m_transform(options.transform), m_decimalsOption(options.decimals), m_reader(reader), m_sink(sink),
          m_stats(stats), m_exact(options.exactShapes), m_fitBounds(options.fitBounds), m_quarterTurn(IsQuarterTurn(options.transform)),
          m_halfTurn(IsHalfTurn(options.transform)), m_turn(TurnDegrees(options.transform)),
          m_scale(TransformScale(options.transform)), m_fastPairLines(options.fastPairLines) {
        if (blockDecimals) {
            m_inData = true;
            m_unitFixed = true;
            m_decimals = *blockDecimals;
        }
    }

    // Rewrites every line up to the end of the input, or up to a line before
    // which `beforeLine` (called before every line handled on its own, not
    // as a part of an object) returns true.
    void Run(const std::function<bool()>& beforeLine = {}) {
        try {
            std::string_view line;
            for (;;) {
                if (beforeLine && BeforeLine(beforeLine)) break;
                if (!TakeLine(line)) break;
                if (m_text.pending && HoldTextClause(line)) continue;
                HandleLine(line);
            }
            if (m_text.pending) WriteHeldText();
            FixUnit();
            Flush();
        } catch (const MapFileError&) {
            throw;
        } catch (const Error& error) {
            // A failing source or sink speaks for itself; a failure of the
            // map's text says where it stands.
            if (m_ioFailed) throw;
            throw MapFileError(error.what(), {}, m_lineNumber);
        }
    }

    // True when the line read last waits to be handled.
    bool HoldsLine() const { return m_hasPending; }
    // The lines before the next one to handle.
    uint64_t LinesBefore() const { return m_lineNumber - (m_hasPending ? 1 : 0); }

    // Where the next line to handle begins in the source; none while a long
    // line is read in pieces.
    std::optional<uint64_t> NextLineOffset() const {
        if (m_hasPending) return m_pendingOffset;
        if (!m_reader.Whole()) return std::nullopt;
        return m_reader.NextOffset();
    }

    // True between two objects of the Data section, where a line that begins
    // with an object's keyword starts the next object whatever came before
    // (a held TEXT box is then written, as such a line ends it).
    bool BetweenObjects() const {
        return m_inData && m_unitFixed && !m_coordSysOpen && m_columnsLeft == 0 && m_collectionPartsLeft == 0 &&
               !m_inCollectionPart;
    }
    bool InData() const { return m_inData && m_unitFixed; }
    int Decimals() const { return m_decimals; }
    // True once an object or the loop asked for a line past the input's end.
    bool SawEnd() const { return m_sawEnd; }

    // Writes what the rewriter holds, before the next object's output.
    void EndObject() {
        if (m_text.pending) WriteHeldText();
        Flush();
    }

    // Keeps all it writes in `buffer`, handing the sink each piece too.
    void KeepOutput(ByteBuffer&& buffer) {
        Flush();
        m_out.Adopt(std::move(buffer));
        m_flushed = 0;
        m_keepOutput = true;
    }
    // The buffer with all it wrote since KeepOutput, and their number.
    ByteBuffer TakeOutput(size_t& size) {
        size = m_out.size();
        m_flushed = 0;
        m_keepOutput = false;
        return m_out.Release();
    }

    // Goes on at `offset` of the source, `lines` lines further on.
    void SkipTo(uint64_t offset, uint64_t lines) {
        m_reader.Restart(offset);
        if (m_hasPending) {
            --m_lineNumber;
            --m_stats.lines;
        }
        m_hasPending = false;
        m_lineNumber += lines;
    }

private:
    // The caller's look before a line: what it reads or writes fails as the
    // source or the sink does.
    bool BeforeLine(const std::function<bool()>& beforeLine) {
        try {
            return beforeLine();
        } catch (const MapFileError&) {
            throw;
        } catch (const Error&) {
            m_ioFailed = true;
            throw;
        }
    }

    // The next line, or only its beginning when it is too long to hold whole:
    // a line that must be parsed then goes through RequireWhole, any other
    // through CopyLine.
    bool NextLineStart(std::string_view& line) {
        bool more = false;
        try {
            more = m_reader.Next(line);
        } catch (const Error&) {
            m_ioFailed = true;
            throw;
        }
        if (!more) {
            m_sawEnd = true;
            return false;
        }
        ++m_stats.lines;
        ++m_lineNumber;
        return true;
    }

    // The next line, which must be parsed.
    bool NextLine(std::string_view& line) {
        if (!NextLineStart(line)) return false;
        RequireWhole(line);
        return true;
    }

    // A line too long to hold whole cannot be a valid line to parse: it fails
    // as a number, quoting its beginning `start`.
    void RequireWhole(std::string_view start) {
        if (!m_reader.Whole()) throw Error(NotAFloatMessage(start));
    }

    // The line put back by an object that ended before it, or the start of
    // the next one.
    bool TakeLine(std::string_view& line) {
        if (m_hasPending) {
            m_hasPending = false;
            line = m_pending;
            return true;
        }
        return NextLineStart(line);
    }

    // Hands `line`, just read, back to be handled as the next line; the
    // object that read it ends.
    void PutBack(std::string_view line) {
        m_pending = line;
        m_pendingOffset = m_reader.LineOffset();
        m_hasPending = true;
    }

    // A line an object needs: an empty one when the input has ended.
    bool NeededLine(std::string_view& line) {
        if (NextLine(line)) return true;
        line = {};
        return false;
    }

    void EndLine() {
        m_out += "\r\n";
        if (FlushDue()) Flush();
    }

    // Copies `line`, the end of what the reader gave of the current line,
    // and the rest of that line, which a long line streams in pieces.
    void CopyLine(std::string_view line) {
        m_out += line;
        std::string_view piece;
        for (;;) {
            try {
                if (!m_reader.NextPiece(piece)) break;
            } catch (const Error&) {
                m_ioFailed = true;
                throw;
            }
            if (m_keepOutput) {
                m_out += piece;
                if (FlushDue()) Flush();
                continue;
            }
            Flush();
            try {
                m_sink(piece.data(), piece.size());
            } catch (const Error&) {
                m_ioFailed = true;
                throw;
            }
            m_stats.mifBytesWritten += piece.size();
        }
        EndLine();
    }

    // Hands the sink what was written since the last time; the bytes stay
    // in the buffer when it keeps the output.
    void Flush() {
        const size_t size = m_out.size() - m_flushed;
        if (size == 0) return;
        try {
            m_sink(m_out.data() + m_flushed, size);
        } catch (const Error&) {
            m_ioFailed = true;
            throw;
        }
        m_stats.mifBytesWritten += size;
        if (m_keepOutput) {
            m_flushed = m_out.size();
        } else {
            m_out.clear();
        }
    }
    bool FlushDue() const { return m_out.size() - m_flushed >= kFlushSize; }

    void HandleLine(std::string_view line) {
        if (m_columnsLeft > 0) {
            --m_columnsLeft;
            CopyLine(line);
            return;
        }
        // A line of the CoordSys clause is handled as it is written.
        if (m_coordSysOpen) line = ContinueCoordSys(line);

        size_t indent = 0;
        while (indent < line.size() && IsBlank(line[indent])) ++indent;
        const Keyword* keyword = MatchKeyword(line);
        if (m_collectionPartsLeft > 0) {
            // Only the parts of a collection may stand indented.
            const size_t at = keyword ? 0 : indent;
            const Keyword* part = keyword ? keyword : (indent > 0 ? MatchKeyword(line.substr(indent)) : nullptr);
            if (part && IsCollectionPart(part->rule)) {
                --m_collectionPartsLeft;
                m_clauseOwner = ClauseOwner::kNone;
                m_out += line.substr(0, at);
                // A part belongs to its collection: it is no object of its own.
                m_inCollectionPart = true;
                HandleObject(*part, line.substr(at + part->word.size()), line.substr(at));
                m_inCollectionPart = false;
                return;
            }
            if (keyword) m_collectionPartsLeft = 0;
        }
        if (keyword) {
            m_clauseOwner = ClauseOwner::kNone;
            HandleObject(*keyword, line.substr(keyword->word.size()), line);
            return;
        }
        if (!m_inData) {
            std::string_view trimmed = Trim(line);
            if (StartsWithKeyword(trimmed, "COLUMNS")) {
                RequireWhole(line);
                m_columnsLeft = std::max(0, ReadCount(trimmed.substr(7)));
            } else if (StartsWithKeyword(trimmed, "DATA") && Trim(trimmed.substr(4)).empty()) {
                RequireWhole(line);
                m_inData = true;
                m_stats.dataLine = true;
                FixUnit();
            } else if (StartsWithKeyword(trimmed, "COORDSYS")) {
                // An indented header line is copied as it is, but its unit
                // and bounds still describe the map.
                line = BeginCoordSys(line);
            }
        }
        if (m_clauseOwner != ClauseOwner::kNone && HandleClause(line)) return;
        if (m_exact && TurnFontSymbol(line)) return;
        CopyLine(line);
    }

    // Writes the object whose keyword line is `line` (`rest` follows the
    // keyword) and consumes its following lines.
    void HandleObject(const Keyword& keyword, std::string_view rest, std::string_view line) {
        if (keyword.rule == KeywordRule::kCoordSys) {
            CopyLine(BeginCoordSys(line));
            return;
        }
        // Objects whose keyword line holds numbers are parsed; the others pass
        // through, however long their lines.
        if (keyword.rule != KeywordRule::kNone && keyword.rule != KeywordRule::kText) RequireWhole(line);
        // The header has ended: its unit sets the decimals of every
        // coordinate from here on.
        FixUnit();
        switch (keyword.rule) {
        case KeywordRule::kCoordSys:
            return;
        case KeywordRule::kRegion: {
            Count(ObjectKind::kRegion);
            const int32_t polygons = ReadCount(rest);
            WriteKeywordAndCount("REGION", polygons);
            for (int32_t i = 0; i < polygons; ++i) {
                if (!PolygonWithCountLine()) break;
            }
            m_clauseOwner = ClauseOwner::kRegion;
            return;
        }
        case KeywordRule::kPoint:
            PairsOnKeywordLine(ObjectKind::kPoint, "POINT", rest, 1);
            return;
        case KeywordRule::kLine:
            PairsOnKeywordLine(ObjectKind::kLine, "LINE", rest, 2);
            return;
        case KeywordRule::kArc:
            Count(ObjectKind::kArc);
            if (m_exact) {
                ExactArc(rest);
            } else {
                NoteUpright();
                Arc(rest);
            }
            return;
        case KeywordRule::kPline:
            Count(ObjectKind::kPline);
            Pline(rest);
            return;
        case KeywordRule::kEllipse:
            if (ExactBoxes()) {
                Count(ObjectKind::kEllipse);
                ExactEllipse(rest);
                return;
            }
            NoteUpright();
            PairsOnKeywordLine(ObjectKind::kEllipse, "ELLIPSE", rest, 2);
            return;
        case KeywordRule::kRect:
            if (ExactBoxes()) {
                Count(ObjectKind::kRect);
                const Box box = KeywordBox(rest);
                WriteRegion([&](const PointSink& sink) { return RectRing(box, sink); });
                return;
            }
            NoteUpright();
            PairsOnKeywordLine(ObjectKind::kRect, "RECT", rest, 2);
            return;
        case KeywordRule::kRoundRect:
            Count(ObjectKind::kRoundRect);
            if (ExactBoxes()) {
                ExactRoundRect(rest);
            } else {
                NoteUpright();
                RoundRect(rest);
            }
            return;
        case KeywordRule::kText:
            Count(ObjectKind::kText);
            if (!m_exact) NoteUpright();
            Text(rest);
            m_clauseOwner = ClauseOwner::kText;
            return;
        case KeywordRule::kMultiPoint: {
            Count(ObjectKind::kMultiPoint);
            const int32_t points = ReadCount(rest);
            WriteKeywordAndCount("MULTIPOINT", points);
            PairLines(points);
            return;
        }
        case KeywordRule::kCollection: {
            Count(ObjectKind::kCollection);
            const int32_t parts = ReadCount(rest);
            WriteKeywordAndCount("COLLECTION", parts);
            m_collectionPartsLeft = std::max(0, parts);
            return;
        }
        case KeywordRule::kNone:
            Count(ObjectKind::kNone);
            CopyLine(line);
            return;
        }
    }

    // An object whose pairs all stand on its keyword line.
    void PairsOnKeywordLine(ObjectKind kind, std::string_view keyword, std::string_view rest, int pairs) {
        Count(kind);
        m_out += keyword;
        KeywordPairs(rest, pairs);
        EndLine();
    }

    void Count(ObjectKind kind) {
        if (!m_inCollectionPart) ++m_stats.objects[static_cast<size_t>(kind)];
    }

    void WriteKeywordAndCount(std::string_view keyword, int32_t count) {
        m_out += keyword;
        m_out += ' ';
        AppendInteger(count);
        EndLine();
    }

    void AppendInteger(int64_t value) {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out += std::string_view(buffer, result.ptr - buffer);
    }

    // The CoordSys clause: its first line, continued on the following lines
    // until the next header keyword (or an object). Only the first clause of
    // the header counts.
    // Returns the line as it is written: with fitBounds, Bounds that hold the
    // turned Bounds.
    std::string_view BeginCoordSys(std::string_view line) {
        if (m_unitFixed || m_coordSysSeen) return line;
        m_coordSysSeen = true;
        m_coordSysOpen = true;
        line = FitBounds(line, Trim(line));
        m_coordSys = Trim(line);
        return line;
    }

    std::string_view ContinueCoordSys(std::string_view line) {
        if (IsHeaderKeywordLine(line) || MatchKeyword(line)) {
            m_coordSysOpen = false;
            return line;
        }
        std::string_view trimmed = Trim(line);
        if (trimmed.empty() || m_coordSys.size() + trimmed.size() >= kMaxCoordSysClause) return line;
        line = FitBounds(line, m_coordSys + ' ' + std::string(trimmed));
        m_coordSys += ' ';
        m_coordSys += Trim(line);
        return line;
    }

    // With fitBounds, `line` with the numbers of its "Bounds (x1, y1) (x2,
    // y2)" replaced: the smallest box that holds the four turned corners of
    // the old one, rounded outward to the decimals of the map's unit (read
    // from `clause`, the clause up to and with this line), each number in
    // its place (the smaller of a pair stays the smaller). Otherwise, or
    // without such Bounds, the line as it is.
    std::string_view FitBounds(std::string_view line, std::string_view clause) {
        if (!m_fitBounds) return line;
        const std::optional<BoundsNumbers> numbers = FindBoundsNumbers(line);
        if (!numbers) return line;
        const int decimals = m_decimalsOption ? *m_decimalsOption : DecimalsForUnit(ReadCoordSys(clause).unit);
        const auto& v = numbers->value;
        const Box fitted = RoundOutward(TurnedBox(m_transform, BoxFromCorners(v[0], v[1], v[2], v[3])), decimals);
        const double values[4] = {v[0] <= v[2] ? fitted.minP : fitted.maxP, v[1] <= v[3] ? fitted.minQ : fitted.maxQ,
                                   v[0] <= v[2] ? fitted.maxP : fitted.minP, v[1] <= v[3] ? fitted.maxQ : fitted.minQ};
        m_fittedLine.clear();
        size_t at = 0;
        for (int i = 0; i < 4; ++i) {
            m_fittedLine += line.substr(at, numbers->offset[i] - at);
            AppendFixed(m_fittedLine, values[i], decimals);
            at = numbers->offset[i] + numbers->length[i];
        }
        m_fittedLine += line.substr(at);
        return m_fittedLine;
    }

    // Settles the unit and the decimals once the header has ended.
    void FixUnit() {
        if (m_unitFixed) return;
        m_unitFixed = true;
        m_coordSysOpen = false;
        CoordSysClause clause = m_coordSysSeen ? ReadCoordSys(m_coordSys) : NoCoordSys();
        m_decimals = m_decimalsOption ? *m_decimalsOption : DecimalsForUnit(clause.unit);
        m_stats.unit = std::move(clause.unit);
        m_stats.bounds = clause.bounds;
        m_stats.decimals = m_decimals;
        m_coordSys = std::string();
    }

    // A count line and its pair lines; false when the input ended first or
    // an object's keyword line stands where the count belongs (that line is
    // then handled as the next line: an object is never lost in another).
    bool PolygonWithCountLine() {
        std::string_view countLine;
        if (!NextLine(countLine)) return false;
        if (MatchKeyword(Trim(countLine))) {
            PutBack(countLine);
            return false;
        }
        const int32_t points = ReadCount(countLine);
        m_out += ' ';
        AppendInteger(points);
        EndLine();
        PairLines(points);
        return true;
    }

    // `count` pair lines; a line missing at the end of the input reads as
    // empty and so fails as a number.
    void PairLines(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            if (m_fastPairLines) {
                i += static_cast<int32_t>(PlainPairLines(static_cast<size_t>(count - i)));
                if (i == count) break;
            }
            std::string_view line;
            NeededLine(line);
            double p, q;
            if (!ReadPlainPair(line, p, q)) {
                p = PointLineNumber(line);
                q = PointLineNumber(line);
            }
            AppendPair(p, q);
            EndLine();
        }
    }

    // Rewrites the plain pair lines that wait whole in the reader's buffer,
    // a batch at a time, up to `count` of them; returns how many. They count
    // and write as the general path does.
    size_t PlainPairLines(size_t count) {
        if (!m_reader.Whole()) return 0;
        size_t done = 0;
        while (done < count) {
            char* out = m_out.Reserve(kPairBatch * kPairLineRoom);
            size_t lines = 0;
            const size_t taken = RewritePlainPairLines(m_transform, m_decimals, m_reader.Buffered(),
                                                       m_reader.InputEnds(), count - done, out, m_stats, lines, m_shapes);
            if (lines == 0) break;
            m_out.Commit(out);
            m_reader.Consume(taken);
            m_stats.lines += lines;
            m_lineNumber += lines;
            done += lines;
            if (FlushDue()) Flush();
            if (lines < kPairBatch && done < count) break;
        }
        return done;
    }

    // The next number of a line read as it stands.
    double PointLineNumber(std::string_view& rest) {
        const std::string_view token = SplitToken(rest);
        double value = 0;
        if (!ScanCoordinate(token, value)) throw Error(NotAFloatMessage(token));
        return value;
    }

    // The next number of a keyword line: a bad one is quoted upper-cased.
    double KeywordNumber(std::string_view& rest) {
        const std::string_view token = SplitToken(rest);
        double value = 0;
        if (!ScanCoordinate(token, value)) throw Error(NotAFloatMessage(UpperCopy(token)));
        return value;
    }

    void KeywordPairs(std::string_view& rest, int pairs) {
        for (int i = 0; i < pairs; ++i) {
            const double p = KeywordNumber(rest);
            const double q = KeywordNumber(rest);
            AppendPair(p, q);
        }
    }

    void AppendPair(double p, double q) {
        const auto [first, second] = ApplyTransform(m_transform, p, q);
        AppendTurnedPair(first, second);
    }

    // Writes a pair that is already where the map puts it.
    void AppendTurnedPair(double first, double second) {
        char* end = m_out.Reserve(64);
        if (WriteCoordinatePair(end, first, second, m_decimals)) {
            m_out.Commit(end);
        } else {
            if (!std::isfinite(first) || !std::isfinite(second)) throw Error(kFloatOverflowMessage);
            AppendField(first);
            AppendField(second);
        }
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

    void AppendField(double value) {
        std::string field;
        AppendCoordinateField(field, value, m_decimals);
        m_out += field;
    }

    void AppendAligned(std::string_view text, size_t width) {
        std::string field;
        AppendAlignedField(field, text, width);
        m_out += field;
    }

    void Arc(std::string_view rest) {
        m_out += "ARC";
        KeywordPairs(rest, 2);
        if (Trim(rest).empty()) {
            // The angles stand alone on the next line, which is kept as it is.
            EndLine();
            std::string_view angles;
            if (!NextLine(angles)) throw Error(NotAnIntegerMessage(""));
            CheckAngleLine(angles);
            CopyLine(angles);
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const std::string_view token = SplitToken(rest);
            int32_t integer = 0;
            double decimal = 0;
            if (ScanInteger(token, integer)) {
                char buffer[16];
                auto result = std::to_chars(buffer, buffer + sizeof buffer, integer);
                AppendAligned(std::string_view(buffer, result.ptr - buffer), 4);
            } else if (ScanCoordinate(token, decimal)) {
                AppendAligned(token, 4);
            } else {
                throw Error(NotAnIntegerMessage(UpperCopy(token)));
            }
        }
        EndLine();
    }

    // An angle line holds exactly two numbers. Any other line (the next
    // object, a clause) fails, quoting the token that breaks the form: one
    // that is no number, the missing second one, or one after the two.
    static void CheckAngleLine(std::string_view line) {
        std::string_view rest = line;
        for (int i = 0; i < 2; ++i) {
            const std::string_view token = SplitToken(rest);
            int32_t integer = 0;
            double decimal = 0;
            if (!ScanInteger(token, integer) && !ScanCoordinate(token, decimal)) throw Error(NotAnIntegerMessage(token));
        }
        if (!rest.empty()) throw Error(NotAnIntegerMessage(SplitToken(rest)));
    }

    void RoundRect(std::string_view rest) {
        m_out += "ROUNDRECT";
        KeywordPairs(rest, 2);
        if (!Trim(rest).empty()) {
            AppendField(KeywordNumber(rest));
            EndLine();
            return;
        }
        // The corner value stands alone on the next line.
        EndLine();
        std::string_view corner;
        NeededLine(corner);
        AppendField(PointLineNumber(corner));
        EndLine();
    }

    void Text(std::string_view rest) {
        m_out += "TEXT";
        if (!Trim(rest).empty() || !m_reader.Whole()) {
            // The string stands on the keyword line: keep it as read.
            CopyLine(rest);
        } else {
            EndLine();
            std::string_view label;
            if (NextLineStart(label)) CopyLine(label);
        }
        std::string_view box;
        NeededLine(box);
        const double p1 = PointLineNumber(box);
        const double q1 = PointLineNumber(box);
        const double p2 = PointLineNumber(box);
        const double q2 = PointLineNumber(box);
        if (m_exact) {
            // The box depends on the Angle, which follows it.
            m_text = HeldText{};
            m_text.pending = true;
            m_text.corners = {p1, q1, p2, q2};
            return;
        }
        AppendPair(p1, q1);
        AppendPair(p2, q2);
        EndLine();
    }

    void Pline(std::string_view rest) {
        const PlineHeader header = ReadPlineHeader(rest);
        switch (header.form) {
        case PlineHeader::Form::kCountOnNextLine: {
            std::string_view countLine;
            if (!NextLineStart(countLine)) {
                m_out += "PLINE";
                EndLine();
                return;
            }
            int32_t points = 0;
            if (!m_reader.Whole() || !ScanInteger(Trim(countLine), points)) {
                // No count: a polyline of no points, and the line is read as
                // any other (it may well be the next object).
                WriteKeywordAndCount("PLINE", 0);
                PutBack(countLine);
                return;
            }
            m_out += "PLINE";
            EndLine();
            m_out += ' ';
            AppendInteger(points);
            EndLine();
            PairLines(points);
            return;
        }
        case PlineHeader::Form::kSingle:
            WriteKeywordAndCount("PLINE", header.count);
            PairLines(header.count);
            return;
        case PlineHeader::Form::kMultiple:
            m_out += "PLINE MULTIPLE ";
            AppendInteger(header.count);
            if (header.firstCountInline) {
                m_out += ' ';
                AppendInteger(header.firstCount);
            }
            EndLine();
            for (int32_t i = 0; i < header.count; ++i) {
                if (i == 0 && header.firstCountInline) {
                    PairLines(header.firstCount);
                } else if (!PolygonWithCountLine()) {
                    break;
                }
            }
            return;
        }
    }

    // Exact shapes.

    bool ExactBoxes() const { return m_exact && !m_quarterTurn; }

    void NoteUpright() {
        if (!m_quarterTurn && !m_inCollectionPart) ++m_stats.uprightShapes;
    }

    // The coordinates the output can hold: 10^-decimals.
    double Resolution() const { return std::pow(10.0, -m_decimals); }
    int VerticesFor(double radius) const { return VerticesPerTurn(radius * m_scale, Resolution()); }

    Box KeywordBox(std::string_view& rest) {
        const double p1 = KeywordNumber(rest);
        const double q1 = KeywordNumber(rest);
        const double p2 = KeywordNumber(rest);
        const double q2 = KeywordNumber(rest);
        return BoxFromCorners(p1, q1, p2, q2);
    }

    // Writes the points a generator gives, each turned, one pair a line.
    template <typename Generate>
    void WriteTurnedPoints(const Generate& generate) {
        generate([&](const MapPoint& point) {
            AppendPair(point.p, point.q);
            EndLine();
        });
    }

    // The points counted first, for the count line that stands before them.
    template <typename Generate>
    size_t CountPoints(const Generate& generate) {
        return generate([](const MapPoint&) {});
    }

    template <typename Generate>
    void WriteRegion(const Generate& ring) {
        WriteKeywordAndCount("REGION", 1);
        m_out += ' ';
        AppendInteger(static_cast<int64_t>(CountPoints(ring)));
        EndLine();
        WriteTurnedPoints(ring);
    }

    void ExactRoundRect(std::string_view rest) {
        const Box box = KeywordBox(rest);
        double corner;
        if (!Trim(rest).empty()) {
            corner = KeywordNumber(rest);
        } else {
            std::string_view cornerLine;
            NeededLine(cornerLine);
            corner = PointLineNumber(cornerLine);
        }
        const int perTurn = VerticesFor(RoundRectRadius(box, corner));
        WriteRegion([&](const PointSink& sink) { return RoundRectRing(box, corner, perTurn, sink); });
    }

    // A circle keeps its form, its box turned about its centre.
    void AppendCircleBox(const Ellipse& circle) {
        const auto [p, q] = ApplyTransform(m_transform, circle.centre.p, circle.centre.q);
        const double rp = circle.rp * m_scale, rq = circle.rq * m_scale;
        AppendTurnedPair(p - rp, q - rq);
        AppendTurnedPair(p + rp, q + rq);
    }

    bool IsCircleHere(const Ellipse& ellipse) const { return IsCircle(ellipse, Resolution() / m_scale); }

    void ExactEllipse(std::string_view rest) {
        const Ellipse ellipse = EllipseInBox(KeywordBox(rest));
        if (IsCircleHere(ellipse)) {
            m_out += "ELLIPSE";
            AppendCircleBox(ellipse);
            EndLine();
            return;
        }
        const int perTurn = VerticesFor(std::max(ellipse.rp, ellipse.rq));
        WriteRegion([&](const PointSink& sink) { return EllipseRing(ellipse, perTurn, sink); });
    }

    // The number of an arc's angle line, a bad one quoted as read.
    double ArcAngle(std::string_view& rest) {
        const std::string_view token = SplitToken(rest);
        double value = 0;
        if (!ScanCoordinate(token, value)) throw Error(NotAnIntegerMessage(token));
        return value;
    }

    void ExactArc(std::string_view rest) {
        const double p1 = KeywordNumber(rest);
        const double q1 = KeywordNumber(rest);
        const double p2 = KeywordNumber(rest);
        const double q2 = KeywordNumber(rest);
        // The angles on the keyword line, or alone on the next line.
        const bool anglesInline = !Trim(rest).empty();
        std::string_view angleLine;
        std::string_view angles = rest;
        if (!anglesInline) {
            if (!NextLine(angleLine)) throw Error(NotAnIntegerMessage(""));
            CheckAngleLine(angleLine);
            angles = angleLine;
        }
        const double start = anglesInline ? KeywordArcAngle(angles) : ArcAngle(angles);
        const double end = anglesInline ? KeywordArcAngle(angles) : ArcAngle(angles);

        const Ellipse ellipse = EllipseInBox(BoxFromCorners(p1, q1, p2, q2));
        if (!m_quarterTurn && !IsCircleHere(ellipse)) {
            const int perTurn = VerticesFor(std::max(ellipse.rp, ellipse.rq));
            const auto arc = [&](const PointSink& sink) { return ArcPoints(ellipse, start, end, perTurn, sink); };
            WriteKeywordAndCount("PLINE", static_cast<int32_t>(CountPoints(arc)));
            WriteTurnedPoints(arc);
            return;
        }
        m_out += "ARC";
        if (m_quarterTurn) {
            AppendPair(p1, q1);
            AppendPair(p2, q2);
        } else {
            AppendCircleBox(ellipse);
        }
        // The arc keeps its sweep (an end below the start goes once round);
        // a sweep of a full turn or more keeps its end beyond the start.
        const double sweep = end < start ? end + 360.0 - start : end - start;
        const double newStart = WrittenAngle(start + m_turn);
        const std::string startText = AngleText(start + m_turn);
        const std::string endText = sweep < 360.0 ? AngleText(newStart + sweep) : DegreesText(newStart + sweep);
        if (anglesInline) {
            AppendAligned(startText, 4);
            AppendAligned(endText, 4);
            EndLine();
            return;
        }
        EndLine();
        size_t indent = 0;
        while (indent < angleLine.size() && IsBlank(angleLine[indent])) ++indent;
        m_out += angleLine.substr(0, indent);
        m_out += startText;
        m_out += ' ';
        m_out += endText;
        EndLine();
    }

    double KeywordArcAngle(std::string_view& rest) {
        const std::string_view token = SplitToken(rest);
        double value = 0;
        if (!ScanCoordinate(token, value)) throw Error(NotAnIntegerMessage(UpperCopy(token)));
        return value;
    }

    // A clause line after a held TEXT box: kept back while it may still be
    // followed by the text's Angle. False when the line ends the text.
    bool HoldTextClause(std::string_view line) {
        // Only a whole line is held; a long one ends the text and streams.
        const bool clause = m_reader.Whole() && (IsTextClause(line) || Trim(line).empty());
        if (clause && m_text.lines.size() < kTextClauseLines && m_text.bytes + line.size() <= kTextClauseBytes) {
            m_text.lines.emplace_back(line);
            m_text.bytes += line.size();
            return true;
        }
        WriteHeldText();
        return false;
    }

    // Writes a TEXT's box, placed for its turned Angle, and its clauses.
    void WriteHeldText() {
        m_text.pending = false;
        double angle = 0;
        bool hasAngle = false;
        for (const std::string& line : m_text.lines) {
            if (const auto number = TextAngle(line)) {
                angle = number->value;
                hasAngle = true;
            }
        }
        const double newAngle = WrittenAngle(angle + m_turn);
        const auto& c = m_text.corners;
        if (m_halfTurn) {
            // Turned by its corners, the box still frames the turned text.
            AppendPair(c[0], c[1]);
            AppendPair(c[2], c[3]);
        } else {
            TextPlacement text = ReadTextPlacement(BoxFromCorners(c[0], c[1], c[2], c[3]), angle);
            const auto [p, q] = ApplyTransform(m_transform, text.anchor.p, text.anchor.q);
            text.anchor = {p, q};
            text.height *= m_scale;
            text.width *= m_scale;
            text.angle = newAngle;
            const Box box = TextBoxFor(text);
            AppendTurnedPair(box.minP, box.minQ);
            AppendTurnedPair(box.maxP, box.maxQ);
        }
        EndLine();

        // A text without Angle gets one where GDAL writes it: after the
        // other clauses, before a Label line, indented as they are; a text
        // that ends up level needs none.
        const size_t none = m_text.lines.size() + 1;
        size_t angleAt = none;
        std::string indent = "    ";
        if (!hasAngle && AngleText(newAngle) != "0") {
            angleAt = 0;
            bool first = true;
            for (size_t i = 0; i < m_text.lines.size(); ++i) {
                const std::string_view line = m_text.lines[i];
                if (Trim(line).empty()) continue;
                if (first) indent = std::string(line.substr(0, line.size() - TrimStart(line).size()));
                first = false;
                if (StartsWithKeyword(Trim(line), "LABEL")) {
                    angleAt = i;
                    break;
                }
                angleAt = i + 1;
            }
        }
        for (size_t i = 0; i <= m_text.lines.size(); ++i) {
            if (i == angleAt) {
                m_out += indent;
                m_out += "Angle ";
                m_out += AngleText(newAngle);
                EndLine();
            }
            if (i == m_text.lines.size()) break;
            const std::string& line = m_text.lines[i];
            if (const auto number = TextAngle(line)) {
                m_out += std::string_view(line).substr(0, number->offset);
                m_out += AngleText(number->value + m_turn);
                m_out += std::string_view(line).substr(number->offset + number->length);
                EndLine();
            } else if (!HandleClause(line)) {
                // A held line is whole: it takes nothing more from the reader.
                m_out += line;
                EndLine();
            }
        }
        m_text.lines.clear();
    }

    // Turns the rotation of a font symbol clause; false for other lines.
    bool TurnFontSymbol(std::string_view line) {
        const auto rotation = FontSymbolRotation(line);
        if (!rotation) return false;
        m_out += line.substr(0, rotation->offset);
        m_out += AngleText(rotation->value + m_turn);
        m_out += line.substr(rotation->offset + rotation->length);
        EndLine();
        return true;
    }

    // Rewrites a Center clause of a region or a Label clause of a text;
    // false when the line is neither.
    bool HandleClause(std::string_view line) {
        const size_t numbersAt = PointClauseNumbers(m_clauseOwner, line);
        if (numbersAt == std::string_view::npos) return false;
        RequireWhole(line);
        std::string_view rest = line.substr(numbersAt);
        // A clause without numbers is copied as other clauses are.
        if (Trim(rest).empty()) return false;
        const double p = PointLineNumber(rest);
        const double q = PointLineNumber(rest);
        m_out += line.substr(0, numbersAt);
        AppendPair(p, q);
        EndLine();
        return true;
    }

    const CoordinateTransform& m_transform;
    const std::optional<int> m_decimalsOption;
    LineReader& m_reader;
    const ByteSink& m_sink;
    ConversionStats& m_stats;
    OutputBuffer m_out;
    PairLineShapes m_shapes;  // of the pair lines read last
    size_t m_flushed = 0;  // the bytes of m_out handed to the sink and kept
    bool m_keepOutput = false;
    int32_t m_columnsLeft = 0;
    int32_t m_collectionPartsLeft = 0;
    ClauseOwner m_clauseOwner = ClauseOwner::kNone;
    bool m_inData = false;
    bool m_inCollectionPart = false;
    bool m_coordSysOpen = false;
    bool m_coordSysSeen = false;
    std::string m_coordSys;
    bool m_unitFixed = false;
    int m_decimals = 3;
    uint64_t m_lineNumber = 0;
    bool m_ioFailed = false;
    std::string_view m_pending;
    bool m_hasPending = false;
    uint64_t m_pendingOffset = 0;
    bool m_sawEnd = false;

    const bool m_exact;
    const bool m_fitBounds;
    std::string m_fittedLine;  // a CoordSys line with fitted Bounds
    const bool m_quarterTurn;
    const bool m_halfTurn;
    const double m_turn;   // degrees
    const double m_scale;
    const bool m_fastPairLines;

    // A TEXT whose box waits for its clauses.
    struct HeldText {
        bool pending = false;
        std::array<double, 4> corners{};
        std::vector<std::string> lines;
        size_t bytes = 0;
    };
    HeldText m_text;
};

BlockRewriter::BlockRewriter(const ConversionOptions& options, LineReader& reader, const ByteSink& sink,
                             ConversionStats& stats, std::optional<int> blockDecimals)
    : m_rewriter(std::make_unique<MifRewriter>(options, reader, sink, stats, blockDecimals)) {}
BlockRewriter::~BlockRewriter() = default;
void BlockRewriter::Run(const std::function<bool()>& beforeLine) { m_rewriter->Run(beforeLine); }
bool BlockRewriter::HoldsLine() const { return m_rewriter->HoldsLine(); }
uint64_t BlockRewriter::LinesBefore() const { return m_rewriter->LinesBefore(); }
std::optional<uint64_t> BlockRewriter::NextLineOffset() const { return m_rewriter->NextLineOffset(); }
bool BlockRewriter::BetweenObjects() const { return m_rewriter->BetweenObjects(); }
bool BlockRewriter::InData() const { return m_rewriter->InData(); }
int BlockRewriter::Decimals() const { return m_rewriter->Decimals(); }
bool BlockRewriter::SawEnd() const { return m_rewriter->SawEnd(); }
void BlockRewriter::EndObject() { m_rewriter->EndObject(); }
void BlockRewriter::SkipTo(uint64_t offset, uint64_t lines) { m_rewriter->SkipTo(offset, lines); }
void BlockRewriter::KeepOutput(ByteBuffer&& buffer) { m_rewriter->KeepOutput(std::move(buffer)); }
ByteBuffer BlockRewriter::TakeOutput(size_t& size) { return m_rewriter->TakeOutput(size); }

void RewriteMif(const ConversionOptions& options, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress) {
    if (options.threads > 1) {
        RewriteMifInBlocks(options, source, sink, stats, progress);
        return;
    }
    LineReader reader(source, progress, stats.mifBytesRead);
    MifRewriter rewriter(options, reader, sink, stats);
    rewriter.Run();
}

void RewriteMif(const RotationParameters& parameters, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress) {
    RewriteMif(ConversionOptions{TransformFromRotation(parameters), std::nullopt}, source, sink, stats, progress);
}

}  // namespace helmert
