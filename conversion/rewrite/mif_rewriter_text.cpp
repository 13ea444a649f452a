#include <string>

#include "mif/style_clauses.h"
#include "rewrite/mif_rewriter.h"

namespace helmert {
namespace {

// The clause lines of a TEXT held back until its Angle is known.
constexpr size_t kTextClauseLines = 64;
constexpr size_t kTextClauseBytes = 1 << 16;

std::string_view TrimStart(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

}  // namespace

void MifRewriter::TextObject(std::string_view rest) {
    Count(ObjectKind::kText);
    if (!m_exact) NoteUpright();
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
    m_clauseOwner = ClauseOwner::kText;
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

bool MifRewriter::HoldTextClause(std::string_view line) {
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

void MifRewriter::WriteHeldText() {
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
    WriteHeldTextBox(angle, newAngle);

    // A text without Angle gets one; a text that ends up level needs none.
    std::string indent = "    ";
    const size_t angleAt = !hasAngle && AngleText(newAngle) != "0" ? AngleClauseAt(indent) : m_text.lines.size() + 1;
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

void MifRewriter::WriteHeldTextBox(double angle, double newAngle) {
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
}

size_t MifRewriter::AngleClauseAt(std::string& indent) const {
    // Where GDAL writes it: after the other clauses, before a Label line,
    // indented as they are.
    size_t angleAt = 0;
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
    return angleAt;
}

bool MifRewriter::TurnFontSymbol(std::string_view line) {
    const auto rotation = FontSymbolRotation(line);
    if (!rotation) return false;
    m_out += line.substr(0, rotation->offset);
    m_out += AngleText(rotation->value + m_turn);
    m_out += line.substr(rotation->offset + rotation->length);
    EndLine();
    return true;
}

bool MifRewriter::HandleClause(std::string_view line) {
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

}  // namespace helmert
