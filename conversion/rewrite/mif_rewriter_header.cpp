/*
 * Handles MIF header lines up to DATA. It records the COLUMNS count and gathers the CoordSys
 * clause, which may span lines. When m_fitBounds is set, it rewrites the clause's Bounds numbers
 * to the rounded transformed box. BeginCoordSys opens the clause and ContinueCoordSys extends it
 * until a header or object keyword line closes it. FixUnit runs at DATA or at the first object and
 * reads the clause once to settle m_decimals and the unit statistics; after it, a later CoordSys
 * is passed through unchanged.
 */
#include <algorithm>
#include <string>

#include "mif/coord_sys.h"
#include "numbers/coordinate_format.h"
#include "rewrite/mif_rewriter.h"

namespace helmert {
namespace {

// A CoordSys clause is a few hundred bytes; text beyond this is no part of one.
constexpr size_t kMaxCoordSysClause = 1 << 16;

}  // namespace

// The line is taken by reference so that a CoordSys line can be replaced by its fitted text.
void MifRewriter::HandleHeaderLine(std::string_view& line) {
    std::string_view trimmed = Trim(line);
    if (StartsWithKeyword(trimmed, "COLUMNS")) {
        RequireWhole(line);
        // The count follows the 7 letters of COLUMNS; a negative count is kept as 0.
        m_columnsLeft = std::max(0, ReadCount(trimmed.substr(7)));
        m_stats.columns = m_columnsLeft;
    } else if (StartsWithKeyword(trimmed, "DATA") && Trim(trimmed.substr(4)).empty()) {
        RequireWhole(line);
        m_inData = true;
        m_stats.dataLine = true;
        FixUnit();
    } else if (StartsWithKeyword(trimmed, "COORDSYS")) {
        // An indented header line is copied as it is, but its unit and
        // bounds still describe the map.
        line = BeginCoordSys(line);
    }
}

std::string_view MifRewriter::BeginCoordSys(std::string_view line) {
    // Only the first CoordSys before the unit is fixed is collected; any other is returned as it
    // is.
    if (m_unitFixed || m_coordSysSeen) return line;
    m_coordSysSeen = true;
    m_coordSysOpen = true;
    line = FitBounds(line, Trim(line));
    m_coordSys = Trim(line);
    return line;
}

std::string_view MifRewriter::ContinueCoordSys(std::string_view line) {
    size_t at = 0;
    // A header or object keyword ends the clause, and that line is returned for normal handling.
    if (IsHeaderKeywordLine(line) || MatchObjectKeyword(line, at)) {
        m_coordSysOpen = false;
        return line;
    }
    std::string_view trimmed = Trim(line);
    // Blank lines, and lines that would take the clause to kMaxCoordSysClause bytes, pass through
    // without joining it.
    if (trimmed.empty() || m_coordSys.size() + trimmed.size() >= kMaxCoordSysClause) return line;
    // The clause given to FitBounds includes this line, so the unit read covers everything
    // gathered so far.
    line = FitBounds(line, m_coordSys + ' ' + std::string(trimmed));
    m_coordSys += ' ';
    m_coordSys += Trim(line);
    return line;
}

// Returns the line unchanged unless fitting is on and Bounds numbers are found; otherwise returns
// a view of m_fittedLine, valid until the next call.
std::string_view MifRewriter::FitBounds(std::string_view line, std::string_view clause) {
    if (!m_fitBounds) return line;
    const std::optional<BoundsNumbers> numbers = FindBoundsNumbers(line);
    if (!numbers) return line;
    const CoordSysClause read = ReadCoordSys(clause);
    const int decimals = m_decimalsOption ? *m_decimalsOption : DecimalsForUnit(read.unit);
    const auto& v = numbers->value;
    // The transformed box is rounded outward so it still contains the data at the written
    // decimals.
    Box fitted = RoundOutward(TurnedBox(m_transform, BoxFromCorners(v[0], v[1], v[2], v[3])), decimals);
    if (read.longLat) {
        // Longitudes and latitudes have their range; data beyond it are
        // warned of.
        fitted = {std::clamp(fitted.minP, -180.0, 180.0), std::clamp(fitted.minQ, -90.0, 90.0),
                  std::clamp(fitted.maxP, -180.0, 180.0), std::clamp(fitted.maxQ, -90.0, 90.0)};
        m_stats.degreeBoundsFitted = true;
    }
    // Each axis keeps its input order: if the line gave the larger p first (v[0] > v[2]), the
    // fitted maxP is written first.
    const double values[4] = {v[0] <= v[2] ? fitted.minP : fitted.maxP, v[1] <= v[3] ? fitted.minQ : fitted.maxQ,
                              v[0] <= v[2] ? fitted.maxP : fitted.minP, v[1] <= v[3] ? fitted.maxQ : fitted.minQ};
    m_fittedLine.clear();
    size_t at = 0;
    // Copies the text between the four numbers and replaces each number with its fitted value.
    for (int i = 0; i < 4; ++i) {
        m_fittedLine += line.substr(at, numbers->offset[i] - at);
        AppendFixed(m_fittedLine, values[i], decimals);
        at = numbers->offset[i] + numbers->length[i];
    }
    m_fittedLine += line.substr(at);
    return m_fittedLine;
}

// Runs once; with no CoordSys seen, NoCoordSys supplies the unit, and the gathered clause text is
// then dropped.
void MifRewriter::FixUnit() {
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

}  // namespace helmert
