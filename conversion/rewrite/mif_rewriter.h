#pragma once

// The rewriter behind RewriteMif and the blocks, inside the rewrite folder
// only. One class, its members defined by concern:
//   mif_rewriter.cpp          the run, the lines read and the output written;
//   mif_rewriter_header.cpp   Columns, Data and the CoordSys clause (unit, Bounds);
//   mif_rewriter_objects.cpp  one handler for each object kind of the keyword table;
//   mif_rewriter_pairs.cpp    numbers and pairs: read, turned, written;
//   mif_rewriter_exact.cpp    shapes turned exactly (--exact-shapes);
//   mif_rewriter_text.cpp     TEXT boxes and the clauses after objects.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mif/line_reader.h"
#include "mif/mif_keywords.h"
#include "rewrite/conversion_options.h"
#include "rewrite/exact_shapes.h"
#include "rewrite/output_buffer.h"
#include "rewrite/pair_lines.h"

namespace helmert {

class MifRewriter {
public:
    // With `blockDecimals`, the rewriter starts between two objects of the
    // Data section, writing coordinates with those decimals.
    MifRewriter(const ConversionOptions& options, LineReader& reader, const ByteSink& sink, ConversionStats& stats,
                std::optional<int> blockDecimals = std::nullopt);

    // Rewrites every line up to the end of the input, or up to a line before
    // which `beforeLine` (called before every line handled on its own, not
    // as a part of an object) returns true. Throws as RewriteMif.
    void Run(const std::function<bool()>& beforeLine = {});

    // True when the line read last waits to be handled.
    bool HoldsLine() const { return m_hasPending; }
    // The lines before the next one to handle.
    uint64_t LinesBefore() const { return m_lineNumber - (m_hasPending ? 1 : 0); }
    // Where the next line to handle begins in the source; none while a long
    // line is read in pieces.
    std::optional<uint64_t> NextLineOffset() const;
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
    void EndObject();
    // Keeps all it writes in `buffer`, handing the sink each piece too.
    void KeepOutput(ByteBuffer&& buffer);
    // The buffer with all it wrote since KeepOutput, and their number.
    ByteBuffer TakeOutput(size_t& size);
    // Goes on at `offset` of the source, `lines` lines further on.
    void SkipTo(uint64_t offset, uint64_t lines);

private:
    // --- Lines read (mif_rewriter.cpp) ---
    // The caller's look before a line: what it reads or writes fails as the
    // source or the sink does.
    bool BeforeLine(const std::function<bool()>& beforeLine);
    // The next line, or only its beginning when it is too long to hold whole:
    // a line that must be parsed then goes through RequireWhole, any other
    // through CopyLine.
    bool NextLineStart(std::string_view& line);
    // The next line, which must be parsed.
    bool NextLine(std::string_view& line);
    // A line too long to hold whole cannot be a valid line to parse: it fails
    // as a number, quoting its beginning `start`.
    void RequireWhole(std::string_view start);
    // The line put back by an object that ended before it, or the start of
    // the next one.
    bool TakeLine(std::string_view& line);
    // Hands `line`, just read, back to be handled as the next line; the
    // object that read it ends.
    void PutBack(std::string_view line);
    // A line an object needs: an empty one when the input has ended.
    bool NeededLine(std::string_view& line);
    // A line handled on its own: a header line, an object's keyword line
    // (the keyword at the line's start or indented), a clause, or any other
    // line, which is copied.
    void HandleLine(std::string_view line);
    // A part of a collection at `line`, whose `keyword` (MatchObjectKeyword)
    // stands at `at`; false when the line is none, which ends the
    // collection's parts when it starts an object.
    bool HandleCollectionPart(std::string_view line, const Keyword* keyword, size_t at);

    // --- Output (mif_rewriter.cpp) ---
    void EndLine() {
        m_out += "\r\n";
        if (FlushDue()) Flush();
    }
    // Copies `line`, the end of what the reader gave of the current line,
    // and the rest of that line, which a long line streams in pieces.
    void CopyLine(std::string_view line);
    // Hands the sink what was written since the last time; the bytes stay
    // in the buffer when it keeps the output.
    void Flush();
    bool FlushDue() const { return m_out.size() - m_flushed >= OutputBuffer::kFlushSize; }

    // --- The header (mif_rewriter_header.cpp) ---
    // A header line that is no object: Columns, Data, an indented CoordSys.
    void HandleHeaderLine(std::string_view& line);
    // The CoordSys clause: its first line, continued on the following lines
    // until the next header keyword (or an object). Only the first clause of
    // the header counts. Returns the line as it is written: with fitBounds,
    // Bounds that hold the turned Bounds.
    std::string_view BeginCoordSys(std::string_view line);
    std::string_view ContinueCoordSys(std::string_view line);
    // With fitBounds, `line` with the numbers of its "Bounds (x1, y1) (x2,
    // y2)" replaced: the smallest box that holds the four turned corners of
    // the old one, rounded outward to the decimals of the map's unit (read
    // from `clause`, the clause up to and with this line), each number in
    // its place (the smaller of a pair stays the smaller). Otherwise, or
    // without such Bounds, the line as it is.
    std::string_view FitBounds(std::string_view line, std::string_view clause);
    // Settles the unit and the decimals once the header has ended.
    void FixUnit();

    // --- Objects, one handler a kind (mif_rewriter_objects.cpp) ---
    // Writes the object whose keyword line is `line` (`rest` follows the
    // keyword, which may stand indented) and consumes its following lines;
    // the keyword line is written in its own form, without the indent.
    void HandleObject(const Keyword& keyword, std::string_view rest, std::string_view line);
    void RegionObject(std::string_view rest);
    void PointObject(std::string_view rest);
    void LineObject(std::string_view rest);
    void ArcObject(std::string_view rest);
    void PlineObject(std::string_view rest);
    void EllipseObject(std::string_view rest);
    void RectObject(std::string_view rest);
    void RoundRectObject(std::string_view rest);
    void MultiPointObject(std::string_view rest);
    void CollectionObject(std::string_view rest);
    void OtherObject(std::string_view line);
    // The forms of those objects as they are written without exact shapes.
    void UprightArc(std::string_view rest);
    void UprightRoundRect(std::string_view rest);
    // A ROUNDRECT's corner value, a length: scaled as the map is.
    double ScaledCorner(double corner) const;
    void PlineWithCountOnNextLine();
    void MultiplePline(const PlineHeader& header);
    // An object whose pairs all stand on its keyword line.
    void PairsOnKeywordLine(ObjectKind kind, std::string_view keyword, std::string_view rest, int pairs);
    void Count(ObjectKind kind) {
        if (!m_inCollectionPart) ++m_stats.objects[static_cast<size_t>(kind)];
    }
    // A shape that keeps its upright form, for the warning.
    void NoteUpright() {
        if (!m_quarterTurn && !m_inCollectionPart) ++m_stats.uprightShapes;
    }
    // An angle line holds exactly two numbers. Any other line (the next
    // object, a clause) fails, quoting the token that breaks the form: one
    // that is no number, the missing second one, or one after the two.
    static void CheckAngleLine(std::string_view line);

    // --- Numbers and pairs (mif_rewriter_pairs.cpp) ---
    void WriteKeywordAndCount(std::string_view keyword, int32_t count);
    void AppendInteger(int64_t value);
    // A count line and its pair lines; false when the input ended first or
    // a line that is no count stands where the count belongs: the object
    // ends before it, and it is handled as the next line (an object or a
    // clause is never lost in another), with a note for the warning.
    bool PolygonWithCountLine();
    // Notes `line`, read where a count belongs and holding none.
    void NoteNoCount(std::string_view line);
    // `count` pair lines; a line missing at the end of the input reads as
    // empty and so fails as a number.
    void PairLines(int32_t count);
    // Rewrites the plain pair lines that wait whole in the reader's buffer,
    // a batch at a time, up to `count` of them; returns how many. They count
    // and write as the general path does.
    size_t PlainPairLines(size_t count);
    // The next number of a line read as it stands.
    double PointLineNumber(std::string_view& rest);
    // The next number of a keyword line: a bad one is quoted upper-cased.
    double KeywordNumber(std::string_view& rest);
    void KeywordPairs(std::string_view& rest, int pairs);
    void AppendPair(double p, double q);
    // Writes a pair that is already where the map puts it.
    void AppendTurnedPair(double first, double second);
    void AppendField(double value);
    void AppendAligned(std::string_view text, size_t width);

    // --- Exact shapes (mif_rewriter_exact.cpp) ---
    bool ExactBoxes() const { return m_exact && !m_quarterTurn; }
    // The coordinates the output can hold: 10^-decimals.
    double Resolution() const;
    int VerticesFor(double radius) const;
    Box KeywordBox(std::string_view& rest);
    // Writes the points a generator gives, each turned, one pair a line.
    template <typename Generate>
    void WriteTurnedPoints(const Generate& generate);
    // The points counted first, for the count line that stands before them.
    template <typename Generate>
    size_t CountPoints(const Generate& generate);
    template <typename Generate>
    void WriteRegion(const Generate& ring);
    void ExactRect(std::string_view rest);
    void ExactRoundRect(std::string_view rest);
    // A circle keeps its form, its box turned about its centre.
    void AppendCircleBox(const Ellipse& circle);
    bool IsCircleHere(const Ellipse& ellipse) const;
    void ExactEllipse(std::string_view rest);
    void ExactArc(std::string_view rest);
    // An arc written as an ARC: its box by its `corners` at a quarter turn,
    // else the circle's box turned about its centre; its angles turned, on
    // the keyword line or on `angleLine`, indented as that is.
    void WriteTurnedArc(const std::array<double, 4>& corners, const Ellipse& ellipse, double start, double end,
                        bool anglesInline, std::string_view angleLine);
    // The number of an arc's angle line, a bad one quoted as read.
    double ArcAngle(std::string_view& rest);
    double KeywordArcAngle(std::string_view& rest);

    // --- TEXT and clauses (mif_rewriter_text.cpp) ---
    // The TEXT object: its string copied, its box turned or held back.
    void TextObject(std::string_view rest);
    // A clause line after a held TEXT box: kept back while it may still be
    // followed by the text's Angle. False when the line ends the text.
    bool HoldTextClause(std::string_view line);
    // Writes a TEXT's box, placed for its turned Angle, and its clauses.
    void WriteHeldText();
    // The held text's box, turned for `newAngle`, from its `angle`.
    void WriteHeldTextBox(double angle, double newAngle);
    // Where a text without Angle gets one, and its indent: after the other
    // clauses, before a Label line, indented as they are; past the end for
    // none.
    size_t AngleClauseAt(std::string& indent) const;
    // Turns the rotation of a font symbol clause; false for other lines.
    bool TurnFontSymbol(std::string_view line);
    // Rewrites a Center clause of a region or a Label clause of a text;
    // false when the line is neither.
    bool HandleClause(std::string_view line);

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

}  // namespace helmert
