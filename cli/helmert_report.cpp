/*
 * Renders a Helmert estimate and its control points in two forms. One is a text report for a
 * terminal: the parameters with their standard errors, the column layout, the flagging rule, and a
 * residual table padded by display width. The other is a JSON object with the same figures, where
 * missing or non-finite numbers become null. Both walk the points and the estimate's per-point
 * fits side by side by index. FormatDegreesMinutesSeconds serves the report's angles, and
 * ControlPointMessage turns a control-point error into a translated message that keeps its place.
 */
#include "helmert_report.h"

#include <cmath>
#include <cstdio>

#include "messages.h"
#include "summary.h"

namespace helmert {
namespace {

// snprintf cuts the result at 127 characters; each format here prints a single number.
std::string Format(const char* format, double value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// "%.17g" prints enough digits for any double to read back exactly. NaN and infinity have no JSON
// form, so they become null.
std::string JsonNumber(double value) { return std::isfinite(value) ? Format("%.17g", value) : "null"; }

std::string JsonNumber(const std::optional<double>& value) { return value ? JsonNumber(*value) : "null"; }

std::string JsonPair(double p, double q) { return "[" + JsonNumber(p) + ", " + JsonNumber(q) + "]"; }

// Columns a terminal gives `text` (UTF-8): two for the wide characters of
// Japanese, one for others.
size_t DisplayWidth(const std::string& text) {
    // Counts only lead bytes: continuation bytes (10xxxxxx) are skipped. Lead bytes of 0xE0 and
    // above start three- or four-byte sequences and count two columns; ASCII and two-byte
    // sequences count one. Example: "点A" is E7 82 B9 41, which gives 2 + 1 = 3.
    size_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if ((c & 0xC0) == 0x80) continue;
        width += c >= 0xE0 ? 2 : 1;
    }
    return width;
}

std::string PadRight(const std::string& text, size_t width) {
    const size_t used = DisplayWidth(text);
    // At least one space is always added, so a name as wide as the column still stays apart from
    // the next field. For example, "name" (4 columns) padded to 6 gets 2 spaces, and a 7-column
    // name gets 1.
    return text + std::string(used < width ? width - used : 1, ' ');
}

// The default width of 11, plus the single space put before each field, lines the numbers up under
// the 12-character headings of the residual table.
std::string Field(double value, const char* format = "%11.4f") { return Format(format, value); }

std::string ColumnOrderWords(const ColumnOrder& order) {
    std::string text;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0) text += ", ";
        // Positions are counted from 1 for the reader.
        text += std::to_string(i + 1) + " " + ColumnName(order[i]);
    }
    return text;
}

std::string ColumnsText(const ColumnLayout& columns) {
    std::string how;
    switch (columns.source) {
    case ColumnSource::kHeader:
        how = Fill(_("from the header on line %1: %2"), {std::to_string(columns.headerLine), columns.header});
        break;
    case ColumnSource::kDefault: how = _("the default order: the file has no header"); break;
    case ColumnSource::kGiven: how = _("as --columns gives them: the file has no header"); break;
    }
    return Fill(_("  columns    %1 (X the second number of a pair, Y the first; %2)\n"),
                {ColumnOrderWords(columns.order), how});
}

// Only the two test rules reach this from RuleText; any other rule gives an empty name.
std::string TestName(FlagRule rule) {
    switch (rule) {
    case FlagRule::kWTest: return _("Baarda's w-test (sigma given)");
    case FlagRule::kTauTest: return _("Pope's tau-test (sigma0 estimated)");
    default: return {};
    }
}

// The tolerance rule dereferences `tolerance`, and the two tests dereference `criticalValue`, so
// these must be set for those rules. A missing point alpha prints as nan, and a missing tolerance
// prints as 0.
std::string RuleText(const HelmertEstimate& e) {
    switch (e.rule) {
    case FlagRule::kTolerance:
        return Fill(_("  tolerance  %1 (leave-one-out distance beyond which a point is flagged)\n"),
                    {Format("%.4f", *e.tolerance)});
    case FlagRule::kWTest:
    case FlagRule::kTauTest:
        return Fill(_("  test       %1, alpha %2 for any flag in a set without blunders (%3 for each point), "
                      "critical value %4; no flag within %5 (rounding noise)\n"),
                    {TestName(e.rule), Format("%g", e.alpha), Format("%.3g", e.pointAlpha.value_or(NAN)),
                     Format("%.3f", *e.criticalValue), Format("%.1e", e.tolerance.value_or(0))});
    case FlagRule::kNone: break;
    }
    // With no rule, the note gives the reason: fewer than four points, or otherwise too little
    // redundancy.
    return e.points.size() < 4 ? std::string(_("  test       none (fewer than four points: nothing is flagged)\n"))
                               : std::string(_("  test       none (too little redundancy: nothing is flagged)\n"));
}

// The empty string is reached only by a value outside the enum.
std::string ColumnSourceName(ColumnSource source) {
    switch (source) {
    case ColumnSource::kHeader: return "header";
    case ColumnSource::kDefault: return "default";
    case ColumnSource::kGiven: return "option";
    }
    return "";
}

}  // namespace

std::string FormatDegreesMinutesSeconds(double degrees) {
    // Rounded to the shown 1/10000 second first, so that 59.99996" never
    // shows as 60.0000".
    const double tenThousandths = std::round(std::abs(degrees) * 3600e4);
    const double whole = std::floor(tenThousandths / 3600e4);
    const double rest = tenThousandths - whole * 3600e4;
    const double minutes = std::floor(rest / 60e4);
    // `seconds` lies in [0, 60) with four decimals; %07.4f pads it, e.g. 5.1234 becomes "05.1234".
    const double seconds = (rest - minutes * 60e4) / 1e4;
    char buffer[80];
    // The sign is written only when the rounded magnitude is nonzero, so a tiny negative angle
    // prints as 0°00'00.0000" with no minus sign.
    std::snprintf(buffer, sizeof buffer, "%s%.0f°%02.0f'%07.4f\"", degrees < 0 && tenThousandths > 0 ? "-" : "",
                  whole, minutes, seconds);
    return buffer;
}

std::string HelmertReportText(const HelmertEstimate& e, const std::vector<ControlPoint>& points,
                              const ColumnLayout& columns) {
    const bool rigid = e.model == HelmertModel::kRigid;
    std::string text = Fill(_("Helmert fit, %1, %2 control points, redundancy %3\n"),
                            {rigid ? _("rigid (turn and shift)") : _("similarity (turn, scale and shift)"),
                             std::to_string(points.size()), std::to_string(e.redundancy)});
    text += Fill(_("  rotation   %1 (%2 degrees)"),
                 {FormatDegreesMinutesSeconds(e.rotationDegrees), Format("%.9f", e.rotationDegrees)});
    // The error is held in degrees; multiplying by 3600 shows it in arc seconds.
    if (e.rotationErrorDegrees) text += "  ± " + Format("%.4f\"", *e.rotationErrorDegrees * 3600);
    text += "\n";
    if (rigid) {
        text += _("  scale      1 (fixed)\n");
    } else {
        // ppm is (scale − 1) × 1e6; e.g. a scale of 1.0000025 shows as +2.5000 ppm.
        text += Fill(_("  scale      %1 (%2 ppm)"), {Format("%.10f", e.scale), Format("%+.4f", (e.scale - 1) * 1e6)});
        if (e.scaleError) text += "  ± " + Format("%.4f ppm", *e.scaleError * 1e6);
        text += "\n";
    }
    text += Fill(_("  shift      tp %1, tq %2"), {Format("%.4f", e.tp), Format("%.4f", e.tq)});
    // `tqError` is dereferenced whenever `tpError` is present, so the two must be set together.
    if (e.tpError) text += "  ± " + Format("%.4f", *e.tpError) + ", " + Format("%.4f", *e.tqError);
    text += "\n";
    text += e.sigma0 ? Fill(_("  sigma0     %1\n"), {Format("%.4f", *e.sigma0)})
                     : std::string(_("  sigma0     none (no redundancy)\n"));
    // The turn form is printed when the estimate has one. A rigid fit without one says why; a
    // similarity fit without one prints nothing here.
    if (e.rotation) {
        text += Fill(_("  as a turn  centre X %1, centre Y %2, azimuth %3\n"),
                     {Format("%.4f", e.rotation->centreX), Format("%.4f", e.rotation->centreY),
                      FormatDegreesMinutesSeconds(e.rotation->azimuthDegrees)});
    } else if (rigid) {
        text += _("  as a turn  none: the turn keeps no point within reach (a shift alone, or a very small angle)\n");
    }
    text += ColumnsText(columns);
    text += RuleText(e);

    const std::string nameHeading = _("name");
    // The name column is as wide as the widest of the heading and all names, measured in display
    // columns, so Japanese names keep the table aligned.
    size_t nameWidth = DisplayWidth(nameHeading);
    for (const ControlPoint& point : points) nameWidth = std::max(nameWidth, DisplayWidth(point.name));
    text += _("Residuals (transformed map pair minus target pair; leave-one-out: with the point left out of the fit)\n");
    text += PadRight(nameHeading, nameWidth + 1) +
            "    v first    v second         |v|   loo first  loo second       |loo|   statistic\n";
    const std::string flagMark = _("FLAGGED");
    size_t flagged = 0;
    // Rows stop at the shorter of the two lists, so neither is read past its end.
    for (size_t i = 0; i < points.size() && i < e.points.size(); ++i) {
        const PointFit& fit = e.points[i];
        std::string line = PadRight(points[i].name, nameWidth + 1) + Field(fit.residual.p) + " " +
                           Field(fit.residual.q) + " " + Field(std::hypot(fit.residual.p, fit.residual.q));
        if (fit.leaveOneOut) {
            line += " " + Field(fit.leaveOneOut->p) + " " + Field(fit.leaveOneOut->q) + " " +
                    Field(std::hypot(fit.leaveOneOut->p, fit.leaveOneOut->q));
        } else {
            // Three placeholders of 12 characters each keep the statistic column aligned when
            // there is no leave-one-out residual.
            line += "           -           -           -";
        }
        line += fit.statistic ? " " + Field(*fit.statistic, "%11.3f") : std::string("           -");
        if (fit.flagged) {
            line += "  " + flagMark;
            ++flagged;
        }
        text += line + "\n";
    }
    // ngettext chooses the singular or plural form from `flagged`. The stated reason follows the
    // rule: exceeding the tolerance, or exceeding the critical value.
    if (flagged > 0) {
        text += e.rule == FlagRule::kTolerance
                    ? Fill(ngettext("%1 point is flagged: its leave-one-out residual exceeds the tolerance\n",
                                    "%1 points are flagged: their leave-one-out residuals exceed the tolerance\n",
                                    flagged),
                           {std::to_string(flagged)})
                    : Fill(ngettext("%1 point is flagged: its statistic exceeds the critical value\n",
                                    "%1 points are flagged: their statistics exceed the critical value\n", flagged),
                           {std::to_string(flagged)});
    }
    return text;
}

std::string HelmertReportJson(const HelmertEstimate& e, const std::vector<ControlPoint>& points,
                              const ColumnLayout& columns, const std::string& conversion) {
    const bool rigid = e.model == HelmertModel::kRigid;
    std::string json = "{\n";
    json += "  \"model\": " + JsonString(HelmertModelName(e.model)) + ",\n";
    json += "  \"scale\": " + JsonNumber(e.scale) + ",\n";
    json += "  \"scale_ppm\": " + JsonNumber((e.scale - 1) * 1e6) + ",\n";
    json += "  \"rotation_degrees\": " + JsonNumber(e.rotationDegrees) + ",\n";
    json += "  \"shift\": " + JsonPair(e.tp, e.tq) + ",\n";
    json += "  \"standard_errors\": ";
    if (e.sigma0) {
        // For a rigid fit the scale error is null because the scale is fixed. Missing shift errors
        // become NaN and then null through JsonNumber.
        json += "{\"scale\": " + (rigid ? std::string("null") : JsonNumber(e.scaleError)) +
                ", \"rotation_degrees\": " + JsonNumber(e.rotationErrorDegrees) +
                ", \"shift\": " + JsonPair(e.tpError.value_or(NAN), e.tqError.value_or(NAN)) + "},\n";
    } else {
        json += "null,\n";
    }
    json += "  \"sigma0\": " + JsonNumber(e.sigma0) + ",\n";
    json += "  \"redundancy\": " + std::to_string(e.redundancy) + ",\n";
    if (e.rotation) {
        json += "  \"centre\": {\"x\": " + JsonNumber(e.rotation->centreX) + ", \"y\": " +
                JsonNumber(e.rotation->centreY) + "},\n";
        json += "  \"azimuth_degrees\": " + JsonNumber(e.rotation->azimuthDegrees) + ",\n";
    } else {
        json += "  \"centre\": null,\n  \"azimuth_degrees\": null,\n";
    }
    json += "  \"columns\": {\"order\": [";
    for (size_t i = 0; i < columns.order.size(); ++i) {
        json += (i > 0 ? ", " : "") + JsonString(ColumnName(columns.order[i]));
    }
    // `header` and `header_line` are given only when the columns came from a header; otherwise
    // both are null.
    json += "], \"source\": " + JsonString(ColumnSourceName(columns.source)) + ", \"header\": " +
            (columns.source == ColumnSource::kHeader ? JsonString(columns.header) : std::string("null")) +
            ", \"header_line\": " +
            (columns.source == ColumnSource::kHeader ? std::to_string(columns.headerLine) : std::string("null")) +
            "},\n";
    // `alpha` is null unless the estimate has a critical value, even though `e.alpha` always holds
    // a number.
    json += "  \"test\": {\"name\": " + JsonString(FlagRuleName(e.rule)) + ", \"alpha\": " +
            (e.criticalValue ? JsonNumber(e.alpha) : std::string("null")) + ", \"point_alpha\": " +
            JsonNumber(e.pointAlpha) + ", \"critical_value\": " + JsonNumber(e.criticalValue) +
            ", \"sigma\": " + JsonNumber(e.sigma) + "},\n";
    json += "  \"tolerance\": " + JsonNumber(e.tolerance) + ",\n";
    json += "  \"points\": [";
    for (size_t i = 0; i < points.size() && i < e.points.size(); ++i) {
        const PointFit& fit = e.points[i];
        json += i == 0 ? "\n    {" : ",\n    {";
        json += "\"name\": " + JsonString(points[i].name) + ", \"map\": " + JsonPair(points[i].p, points[i].q) +
                ", \"target\": " + JsonPair(points[i].targetP, points[i].targetQ) +
                ", \"residual\": " + JsonPair(fit.residual.p, fit.residual.q) + ", \"loo_residual\": " +
                (fit.leaveOneOut ? JsonPair(fit.leaveOneOut->p, fit.leaveOneOut->q) : std::string("null")) +
                ", \"statistic\": " + JsonNumber(fit.statistic) + ", \"flagged\": " + (fit.flagged ? "true" : "false") + "}";
    }
    // An empty list closes as "[]" on the same line; otherwise the bracket goes on a line of its
    // own.
    json += points.empty() ? "]" : "\n  ]";
    // `conversion` is inserted as it is, as the value of "conversion", so it must itself be JSON
    // text. Trailing newlines are trimmed so the separator and the closing brace follow directly.
    if (!conversion.empty()) {
        std::string nested = conversion;
        while (!nested.empty() && nested.back() == '\n') nested.pop_back();
        json += ",\n  \"conversion\": " + nested;
    }
    return json + "\n}\n";
}

}  // namespace helmert

namespace helmert {

// Each fault chooses an English pattern marked with N_. The pattern is translated by _ only at the
// end, its %1 and %2 are filled from the error's arguments in order, and WithPlace adds the
// error's place.
std::string ControlPointMessage(const ControlPointError& error) {
    const char* format = "";
    switch (error.fault()) {
    case ControlPointFault::kTooFewFields:
        format = N_("too few fields: a name and four coordinates (X, Y, X', Y') are needed");
        break;
    case ControlPointFault::kTooManyFields:
        format = N_("too many fields: write a name and four coordinates only");
        break;
    case ControlPointFault::kNoName: format = N_("the point has no name"); break;
    case ControlPointFault::kUnclosedQuote: format = N_("a quotation mark is not closed"); break;
    case ControlPointFault::kTextAfterQuote: format = N_("text follows a closing quotation mark"); break;
    case ControlPointFault::kNotANumber: format = N_("'%1' is not a number"); break;
    case ControlPointFault::kNumberOverflow: format = N_("'%1' is beyond the range of numbers"); break;
    case ControlPointFault::kLineTooLong: format = N_("the line is too long: a line holds at most %1 bytes"); break;
    case ControlPointFault::kHeaderUnknown:
        format = N_("the header '%1': '%2' names no column (write name, X, Y, X' or Y')");
        break;
    case ControlPointFault::kHeaderRepeated: format = N_("the header '%1' names the column %2 twice"); break;
    case ControlPointFault::kHeaderIncomplete:
        format = N_("the header '%1' does not name the column %2: all five of name, X, Y, X', Y' are needed");
        break;
    case ControlPointFault::kHeaderDiffers:
        format = N_("the header '%1' gives another order of the columns than --columns %2");
        break;
    case ControlPointFault::kDuplicateName: format = N_("the point name '%1' stands on line %2 too"); break;
    case ControlPointFault::kTooFewPoints: format = N_("too few control points: at least two are needed"); break;
    case ControlPointFault::kMapPointsCoincide:
        format = N_("all map points of the control points lie at one place: two distinct points are needed");
        break;
    case ControlPointFault::kTargetPointsCoincide:
        format = N_("all target points of the control points lie at one place: two distinct points are needed");
        break;
    case ControlPointFault::kNotFinite:
        format = N_("the control points give no fit: its parameters are not finite numbers or its scale is 0 "
                    "(coordinates too large, or targets that do not follow the map points)");
        break;
    case ControlPointFault::kBadTolerance: format = N_("--tolerance needs a length of 0 or more, not '%1'"); break;
    case ControlPointFault::kBadAlpha: format = N_("--alpha needs a number above 0 and below 0.5, not '%1'"); break;
    case ControlPointFault::kBadSigma: format = N_("--sigma needs a number above 0, not '%1'"); break;
    }
    return WithPlace(error.place(), Fill(_(format), error.arguments()));
}

}  // namespace helmert
