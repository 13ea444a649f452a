/*
 * Dispatches each DATA-section object keyword to a writer that copies the keyword and rewrites its
 * coordinates through AppendPair. Counted objects (REGION, PLINE, MULTIPOINT, COLLECTION) write
 * their counts and then read the pair lines those counts call for. ARC, ELLIPSE, RECT and
 * ROUNDRECT use the exact writers when m_exact or ExactBoxes holds. Otherwise they keep their
 * upright box form after NoteUpright. REGION and TEXT set m_clauseOwner, which decides how later
 * clause lines with point numbers are read.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "platform/text_encoding.h"
#include "rewrite/mif_rewriter.h"

namespace helmert {

void MifRewriter::HandleObject(const Keyword& keyword, std::string_view rest, std::string_view line) {
    // A CoordSys among the objects is still given to BeginCoordSys, which returns it unchanged
    // once the unit is fixed.
    if (keyword.rule == KeywordRule::kCoordSys) {
        CopyLine(BeginCoordSys(line));
        return;
    }
    // Objects whose keyword line holds numbers are parsed; the others pass
    // through, however long their lines.
    if (keyword.rule != KeywordRule::kNone && keyword.rule != KeywordRule::kText) RequireWhole(line);
    // The header has ended: its unit sets the decimals of every coordinate
    // from here on.
    FixUnit();
    switch (keyword.rule) {
    // Never reached: CoordSys returned above.
    case KeywordRule::kCoordSys: return;
    case KeywordRule::kRegion: return RegionObject(rest);
    case KeywordRule::kPoint: return PointObject(rest);
    case KeywordRule::kLine: return LineObject(rest);
    case KeywordRule::kArc: return ArcObject(rest);
    case KeywordRule::kPline: return PlineObject(rest);
    case KeywordRule::kEllipse: return EllipseObject(rest);
    case KeywordRule::kRect: return RectObject(rest);
    case KeywordRule::kRoundRect: return RoundRectObject(rest);
    case KeywordRule::kText: return TextObject(rest);
    case KeywordRule::kMultiPoint: return MultiPointObject(rest);
    case KeywordRule::kCollection: return CollectionObject(rest);
    case KeywordRule::kNone: return OtherObject(line);
    }
}

void MifRewriter::RegionObject(std::string_view rest) {
    Count(ObjectKind::kRegion);
    // PolygonWithCountLine returns false when the next line has no count; the remaining polygons
    // are then not read.
    const int32_t polygons = ReadCount(rest);
    WriteKeywordAndCount("REGION", polygons);
    for (int32_t i = 0; i < polygons; ++i) {
        if (!PolygonWithCountLine()) break;
    }
    m_clauseOwner = ClauseOwner::kRegion;
}

void MifRewriter::PointObject(std::string_view rest) { PairsOnKeywordLine(ObjectKind::kPoint, "POINT", rest, 1); }

void MifRewriter::LineObject(std::string_view rest) { PairsOnKeywordLine(ObjectKind::kLine, "LINE", rest, 2); }

void MifRewriter::ArcObject(std::string_view rest) {
    Count(ObjectKind::kArc);
    // m_exact keeps the arc exact; otherwise its box is written upright with the angles kept.
    if (m_exact) {
        ExactArc(rest);
    } else {
        NoteUpright();
        UprightArc(rest);
    }
}

void MifRewriter::PlineObject(std::string_view rest) {
    Count(ObjectKind::kPline);
    const PlineHeader header = ReadPlineHeader(rest);
    // ReadPlineHeader decides whether the count is inline, on the next line, or a MULTIPLE polygon
    // count.
    switch (header.form) {
    case PlineHeader::Form::kCountOnNextLine:
        PlineWithCountOnNextLine();
        return;
    case PlineHeader::Form::kSingle:
        WriteKeywordAndCount("PLINE", header.count);
        PairLines(header.count);
        return;
    case PlineHeader::Form::kMultiple:
        MultiplePline(header);
        return;
    }
}

void MifRewriter::EllipseObject(std::string_view rest) {
    if (ExactBoxes()) {
        Count(ObjectKind::kEllipse);
        ExactEllipse(rest);
        return;
    }
    NoteUpright();
    PairsOnKeywordLine(ObjectKind::kEllipse, "ELLIPSE", rest, 2);
}

void MifRewriter::RectObject(std::string_view rest) {
    if (ExactBoxes()) {
        Count(ObjectKind::kRect);
        ExactRect(rest);
        return;
    }
    NoteUpright();
    PairsOnKeywordLine(ObjectKind::kRect, "RECT", rest, 2);
}

void MifRewriter::RoundRectObject(std::string_view rest) {
    Count(ObjectKind::kRoundRect);
    if (ExactBoxes()) {
        ExactRoundRect(rest);
    } else {
        NoteUpright();
        UprightRoundRect(rest);
    }
}

void MifRewriter::MultiPointObject(std::string_view rest) {
    Count(ObjectKind::kMultiPoint);
    const int32_t points = ReadCount(rest);
    WriteKeywordAndCount("MULTIPOINT", points);
    PairLines(points);
}

void MifRewriter::CollectionObject(std::string_view rest) {
    Count(ObjectKind::kCollection);
    const int32_t parts = ReadCount(rest);
    WriteKeywordAndCount("COLLECTION", parts);
    // Parts left are kept for later lines; a negative count counts as none.
    m_collectionPartsLeft = std::max(0, parts);
}

void MifRewriter::OtherObject(std::string_view line) {
    Count(ObjectKind::kNone);
    CopyLine(line);
}

void MifRewriter::PairsOnKeywordLine(ObjectKind kind, std::string_view keyword, std::string_view rest, int pairs) {
    Count(kind);
    m_out += keyword;
    KeywordPairs(rest, pairs);
    EndLine();
}

void MifRewriter::UprightArc(std::string_view rest) {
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
    // Inline angles are not turned: an integer token is rewritten as to_chars prints it, a decimal
    // one is copied as read, each aligned to width 4; anything else throws with the token
    // uppercased.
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

// Requires exactly two numbers, integer or decimal, and nothing after them; otherwise throws,
// quoting the offending token.
void MifRewriter::CheckAngleLine(std::string_view line) {
    std::string_view rest = line;
    for (int i = 0; i < 2; ++i) {
        const std::string_view token = SplitToken(rest);
        int32_t integer = 0;
        double decimal = 0;
        if (!ScanInteger(token, integer) && !ScanCoordinate(token, decimal)) throw Error(NotAnIntegerMessage(token));
    }
    if (!rest.empty()) throw Error(NotAnIntegerMessage(SplitToken(rest)));
}

void MifRewriter::UprightRoundRect(std::string_view rest) {
    m_out += "ROUNDRECT";
    KeywordPairs(rest, 2);
    // Only the corner radius changes, by the scale, whether it stands on the keyword line or alone
    // on the next line.
    if (!Trim(rest).empty()) {
        AppendField(ScaledCorner(KeywordNumber(rest)));
        EndLine();
        return;
    }
    // The corner value stands alone on the next line.
    EndLine();
    std::string_view corner;
    NeededLine(corner);
    AppendField(ScaledCorner(PointLineNumber(corner)));
    EndLine();
}

// Example: a scale of 0.9999999999999998 leaves the corner exactly as read.
double MifRewriter::ScaledCorner(double corner) const {
    // A turn alone leaves it as it is, whatever the last bit of the scale
    // that its sine and cosine give.
    return std::abs(m_scale - 1.0) < 1e-12 ? corner : corner * m_scale;
}

void MifRewriter::PlineWithCountOnNextLine() {
    std::string_view countLine;
    // At end of input a bare PLINE is written.
    if (!NextLineStart(countLine)) {
        m_out += "PLINE";
        EndLine();
        return;
    }
    int32_t points = 0;
    if (!m_reader.Whole() || !ReadCountLine(countLine, points)) {
        // No count: a polyline of no points, and the line is read as any
        // other (it may well be the next object).
        WriteKeywordAndCount("PLINE", 0);
        NoteNoCount(countLine);
        PutBack(countLine);
        return;
    }
    // A count on its own line is written back the same way, as " N" on the line after PLINE.
    m_out += "PLINE";
    EndLine();
    m_out += ' ';
    AppendInteger(points);
    EndLine();
    PairLines(points);
}

void MifRewriter::MultiplePline(const PlineHeader& header) {
    m_out += "PLINE MULTIPLE ";
    AppendInteger(header.count);
    // The first polygon's count may stand on the header line; that polygon's pairs follow at once,
    // and each other polygon reads its own count line.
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
}

}  // namespace helmert
