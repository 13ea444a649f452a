#include "preview/mif_geometry.h"

#include <algorithm>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "platform/text_encoding.h"
#include "rewrite/pair_lines.h"

namespace helmert {
namespace {

// Follows the rewrite line for line: every line it consumes as part of an
// object is consumed here too, so that both see the same objects.
class GeometryReader {
public:
    GeometryReader(LineReader& reader, const ObjectVisitor& visit, const GeometryOptions& options)
        : m_reader(reader), m_visit(visit), m_options(options) {}

    std::array<uint64_t, kObjectKindCount> Run() {
        std::string_view line;
        while (TakeLine(line)) HandleLine(line);
        EmitPending();
        return m_counts;
    }

private:
    // The next line to handle: one put back, or the reader's next.
    bool TakeLine(std::string_view& line) {
        if (m_hasPutBack) {
            m_hasPutBack = false;
            line = m_putBack;
            return true;
        }
        return m_reader.Next(line);
    }

    // A line read as part of an object that turns out to begin the next one.
    void PutBack(std::string_view line) {
        m_putBack = line;
        m_hasPutBack = true;
    }

    // A count line of a polygon or a section; false, the line put back, when
    // it holds no count (a clause, a keyword line), or when the input has
    // ended.
    bool CountLine(int32_t& count) {
        std::string_view countLine;
        if (!m_reader.Next(countLine)) return false;
        if (!m_reader.Whole() || !ReadCountLine(countLine, count)) {
            PutBack(countLine);
            return false;
        }
        return true;
    }

    // A line that must be parsed; one too long to hold whole fails as a
    // number, quoting its beginning, as in the rewrite.
    bool NextLine(std::string_view& line) {
        if (!m_reader.Next(line)) return false;
        RequireWhole(line);
        return true;
    }

    void RequireWhole(std::string_view start) {
        if (!m_reader.Whole()) throw Error(NotAFloatMessage(start));
    }

    // A line an object needs: an empty one when the input has ended.
    void NeededLine(std::string_view& line) {
        if (!NextLine(line)) line = {};
    }

    void HandleLine(std::string_view line) {
        if (m_columnsLeft > 0) {
            --m_columnsLeft;
            return;
        }
        // An object's keyword, at the line's start or indented.
        size_t at = 0;
        const Keyword* keyword = MatchObjectKeyword(line, at);
        if (m_collectionPartsLeft > 0) {
            if (keyword && IsCollectionPart(keyword->rule)) {
                --m_collectionPartsLeft;
                m_clauseOwner = ClauseOwner::kNone;
                HandleObject(*keyword, line.substr(at), true);
                return;
            }
            if (keyword) m_collectionPartsLeft = 0;
        }
        if (keyword) {
            m_clauseOwner = ClauseOwner::kNone;
            HandleObject(*keyword, line.substr(at), false);
            return;
        }
        if (!m_inData) {
            const std::string_view trimmed = Trim(line);
            if (StartsWithKeyword(trimmed, "COLUMNS")) {
                RequireWhole(line);
                m_columnsLeft = std::max(0, ReadCount(trimmed.substr(7)));
            } else if (StartsWithKeyword(trimmed, "DATA") && Trim(trimmed.substr(4)).empty()) {
                RequireWhole(line);
                m_inData = true;
            }
        }
        if (m_clauseOwner != ClauseOwner::kNone) ReadClause(line);
    }

    // Starts a new object, handing on the one before; a collection part adds
    // to its collection instead.
    void Begin(ObjectKind kind, bool collectionPart) {
        if (collectionPart && m_pending) return;
        EmitPending();
        m_pending = true;
        m_object.kind = kind;
        m_object.pairs.clear();
        m_object.parts.clear();
        m_object.arcStart = m_object.arcEnd = 0;
        m_object.corner = 0;
        m_object.thinned = false;
        if (!collectionPart) ++m_counts[static_cast<size_t>(kind)];
    }

    void EmitPending() {
        if (!m_pending) return;
        m_pending = false;
        m_visit(m_object);
    }

    // The object whose keyword line, from the keyword on, is `line`.
    void HandleObject(const Keyword& keyword, std::string_view line, bool collectionPart) {
        if (keyword.rule == KeywordRule::kCoordSys) return;
        // Keyword lines that hold numbers are parsed; the others may be long.
        if (keyword.rule != KeywordRule::kNone && keyword.rule != KeywordRule::kText) RequireWhole(line);
        std::string_view rest = line.substr(keyword.word.size());
        Begin(keyword.kind, collectionPart);
        switch (keyword.rule) {
        case KeywordRule::kCoordSys:
            return;
        case KeywordRule::kRegion: {
            const int32_t polygons = ReadCount(rest);
            for (int32_t i = 0; i < polygons; ++i) {
                int32_t points = 0;
                if (!CountLine(points)) break;
                PairLines(points, PartForm::kRing);
            }
            m_clauseOwner = ClauseOwner::kRegion;
            return;
        }
        case KeywordRule::kPoint:
            KeywordPairs(rest, 1, PartForm::kPoints);
            return;
        case KeywordRule::kLine:
            KeywordPairs(rest, 2, PartForm::kOpen);
            return;
        case KeywordRule::kArc:
            Arc(rest);
            return;
        case KeywordRule::kPline:
            Pline(rest);
            return;
        case KeywordRule::kEllipse:
            KeywordPairs(rest, 2, PartForm::kEllipse);
            return;
        case KeywordRule::kRect:
            KeywordPairs(rest, 2, PartForm::kBox);
            return;
        case KeywordRule::kRoundRect:
            RoundRect(rest);
            return;
        case KeywordRule::kText:
            Text(rest);
            m_clauseOwner = ClauseOwner::kText;
            return;
        case KeywordRule::kMultiPoint:
            PairLines(ReadCount(rest), PartForm::kPoints);
            return;
        case KeywordRule::kCollection:
            m_collectionPartsLeft = std::max(0, ReadCount(rest));
            return;
        case KeywordRule::kNone:
            return;
        }
    }

    MapPart& NewPart(PartForm form) {
        const size_t at = m_object.pairs.size();
        m_object.parts.push_back({form, at, at});
        return m_object.parts.back();
    }

    void AddPair(double p, double q) {
        m_object.pairs.push_back({p, q});
        m_object.parts.back().end = m_object.pairs.size();
    }

    // `count` pair lines making one part; long parts keep every k-th pair
    // and their last.
    void PairLines(int32_t count, PartForm form) {
        NewPart(form);
        const uint32_t most = m_options.maxPairsPerPart;
        const int64_t stride = (most > 0 && count > static_cast<int64_t>(most)) ? (count + most - 1) / most : 1;
        if (stride > 1) m_object.thinned = true;
        for (int32_t i = 0; i < count; ++i) {
            std::string_view line;
            NeededLine(line);
            if (i % stride != 0 && i != count - 1) continue;
            double p, q;
            if (!ReadPlainPair(line, p, q)) {
                p = PointLineNumber(line);
                q = PointLineNumber(line);
            }
            AddPair(p, q);
        }
    }

    static double PointLineNumber(std::string_view& rest) {
        const std::string_view token = SplitToken(rest);
        double value = 0;
        if (!ScanCoordinate(token, value)) throw Error(NotAFloatMessage(token));
        return value;
    }

    static double KeywordNumber(std::string_view& rest) {
        const std::string_view token = SplitToken(rest);
        double value = 0;
        if (!ScanCoordinate(token, value)) throw Error(NotAFloatMessage(UpperCopy(token)));
        return value;
    }

    void KeywordPairs(std::string_view& rest, int pairs, PartForm form) {
        NewPart(form);
        for (int i = 0; i < pairs; ++i) {
            const double p = KeywordNumber(rest);
            const double q = KeywordNumber(rest);
            AddPair(p, q);
        }
    }

    // An angle as the rewrite accepts it: an integer or a decimal.
    static bool ReadAngle(std::string_view token, double& angle) {
        int32_t integer = 0;
        if (ScanInteger(token, integer)) {
            angle = integer;
            return true;
        }
        return ScanCoordinate(token, angle);
    }

    void Arc(std::string_view rest) {
        KeywordPairs(rest, 2, PartForm::kArc);
        m_object.arcStart = 0;
        m_object.arcEnd = 360;
        if (Trim(rest).empty()) {
            // The angles stand alone on the next line, which the rewrite
            // keeps as it is; one it cannot read draws the whole ellipse.
            std::string_view angles;
            if (!NextLine(angles)) throw Error(NotAnIntegerMessage(""));
            double read[2];
            for (double& angle : read) {
                const std::string_view token = SplitToken(angles);
                if (!ReadAngle(token, angle)) throw Error(NotAnIntegerMessage(token));
            }
            if (!angles.empty()) throw Error(NotAnIntegerMessage(SplitToken(angles)));
            m_object.arcStart = read[0];
            m_object.arcEnd = read[1];
            return;
        }
        double angles[2];
        for (double& angle : angles) {
            const std::string_view token = SplitToken(rest);
            if (!ReadAngle(token, angle)) throw Error(NotAnIntegerMessage(UpperCopy(token)));
        }
        m_object.arcStart = angles[0];
        m_object.arcEnd = angles[1];
    }

    void RoundRect(std::string_view rest) {
        KeywordPairs(rest, 2, PartForm::kBox);
        if (!Trim(rest).empty()) {
            m_object.corner = KeywordNumber(rest);
            return;
        }
        std::string_view corner;
        NeededLine(corner);
        m_object.corner = PointLineNumber(corner);
    }

    void Text(std::string_view rest) {
        if (Trim(rest).empty() && m_reader.Whole()) {
            // The string on a line of its own, which may be long.
            std::string_view label;
            if (!m_reader.Next(label)) label = {};
        }
        std::string_view box;
        NeededLine(box);
        NewPart(PartForm::kBox);
        const double p1 = PointLineNumber(box);
        const double q1 = PointLineNumber(box);
        const double p2 = PointLineNumber(box);
        const double q2 = PointLineNumber(box);
        AddPair(p1, q1);
        AddPair(p2, q2);
    }

    void Pline(std::string_view rest) {
        const PlineHeader header = ReadPlineHeader(rest);
        switch (header.form) {
        case PlineHeader::Form::kCountOnNextLine: {
            std::string_view countLine;
            if (!m_reader.Next(countLine)) return;
            int32_t points = 0;
            if (!m_reader.Whole() || !ReadCountLine(countLine, points)) {
                // No count: an empty polyline, and the line is handled anew.
                PutBack(countLine);
                return;
            }
            PairLines(points, PartForm::kOpen);
            return;
        }
        case PlineHeader::Form::kSingle:
            PairLines(header.count, PartForm::kOpen);
            return;
        case PlineHeader::Form::kMultiple:
            for (int32_t i = 0; i < header.count; ++i) {
                if (i == 0 && header.firstCountInline) {
                    PairLines(header.firstCount, PartForm::kOpen);
                    continue;
                }
                int32_t points = 0;
                if (!CountLine(points)) break;
                PairLines(points, PartForm::kOpen);
            }
            return;
        }
    }

    // The Center of a region and the Label of a text are read only to fail
    // where the rewrite fails; they are not drawn.
    void ReadClause(std::string_view line) {
        const size_t numbersAt = PointClauseNumbers(m_clauseOwner, line);
        if (numbersAt == std::string_view::npos) return;
        RequireWhole(line);
        std::string_view rest = line.substr(numbersAt);
        if (Trim(rest).empty()) return;
        PointLineNumber(rest);
        PointLineNumber(rest);
    }

    LineReader& m_reader;
    const ObjectVisitor& m_visit;
    const GeometryOptions& m_options;
    std::array<uint64_t, kObjectKindCount> m_counts{};
    MapObject m_object;
    bool m_pending = false;
    int32_t m_columnsLeft = 0;
    int32_t m_collectionPartsLeft = 0;
    ClauseOwner m_clauseOwner = ClauseOwner::kNone;
    bool m_inData = false;
    std::string_view m_putBack;
    bool m_hasPutBack = false;
};

}  // namespace

std::array<uint64_t, kObjectKindCount> ReadMifGeometry(const ByteSource& source, const ObjectVisitor& visit,
                                                       const GeometryOptions& options,
                                                       const ProgressCallback& progress) {
    uint64_t bytesRead = 0;
    LineReader reader(source, progress, bytesRead);
    GeometryReader geometry(reader, visit, options);
    return geometry.Run();
}

}  // namespace helmert
