/*
 * Turns the jobs and results of a run into the texts it reports: one line per map and a total,
 * failure messages, combined warnings, tab-separated log lines and a JSON summary. MapWarnings
 * decides which warnings a converted map gets. SummedWarnings replays its tests in the same order
 * to take those texts by index, so the two must change together. LogLine writes the fields that
 * LoggedParameters in run_log.cpp reads back by position, escaped with LogField. Texts for people
 * go through the message catalogue, while log keys, outcome names and JSON keys stay fixed.
 */
#include "summary.h"

#include "rewrite/conversion_warnings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "core_messages.h"
#include "messages.h"
#include "platform/file_io.h"

namespace helmert {
namespace {

// snprintf cuts anything beyond the 63 characters that the buffer holds and always ends the text
// with a NUL.
std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Bytes(uint64_t bytes) {
    // Below a million, the exact count is shown with its plural form; from 1 000 000 on it is
    // given in megabytes to one decimal, so 1 234 567 reads 1.2 MB.
    if (bytes < 1000000) return Fill(ngettext("%1 byte", "%1 bytes", bytes), {std::to_string(bytes)});
    return Format("%.1f MB", static_cast<double>(bytes) / 1e6);
}

// The shortest text that reads back as `value`, with a full stop.
std::string Shortest(double value) {
    char buffer[64];
    // to_chars without a precision gives the shortest digits that read back to the same double,
    // whatever the locale, so 0.1 gives "0.1"; %.17g serves only if the buffer were too small.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : Format("%.17g", value);
}

uint64_t BytesRead(const ConversionStats& stats) { return stats.mifBytesRead + stats.midBytes; }

// "REGION 3, PLINE 2", the kinds that occur, in the order of ObjectKind.
std::string ObjectCounts(const std::array<uint64_t, kObjectKindCount>& objects) {
    std::string text;
    // Kinds with no objects are left out; when all kinds are zero the text is the translated "no
    // objects".
    for (size_t kind = 0; kind < kObjectKindCount; ++kind) {
        if (objects[kind] == 0) continue;
        if (!text.empty()) text += ", ";
        text += ObjectKindName(static_cast<ObjectKind>(kind));
        text += ' ';
        text += std::to_string(objects[kind]);
    }
    return text.empty() ? _("no objects") : text;
}

std::string Pairs(uint64_t pairs) { return Fill(ngettext("%1 pair", "%1 pairs", pairs), {std::to_string(pairs)}); }

// True when the map has rotated pairs and Bounds, and the pairs leave them.
bool OutsideBounds(const ConversionStats& stats) {
    if (stats.pairs == 0 || !stats.bounds) return false;
    const Bounds& bounds = *stats.bounds;
    // What other programs see are the written values: a point on the edge
    // that a turn moved by a last bit (cos 90° is not 0) stays on it.
    const double slack = 0.5 * std::pow(10.0, -stats.decimals);
    // NaN compares false both ways, so test for "inside" and negate.
    return !(stats.minFirst >= bounds.minFirst - slack && stats.maxFirst <= bounds.maxFirst + slack &&
             stats.minSecond >= bounds.minSecond - slack && stats.maxSecond <= bounds.maxSecond + slack);
}

std::string JsonNumber(double value) {
    // JSON has no literal for NaN or infinity, so both become null; %.17g keeps enough digits to
    // read back the same double.
    if (!std::isfinite(value)) return "null";
    return Format("%.17g", value);
}

std::string Point(double first, double second, int decimals) {
    // Each number gets 400 bytes because %f prints every integer digit, and a value near the
    // largest double has over 300 of them before the decimals.
    char buffer[2][400];
    std::snprintf(buffer[0], sizeof buffer[0], "%.*f", decimals, first);
    std::snprintf(buffer[1], sizeof buffer[1], "%.*f", decimals, second);
    return "(" + std::string(buffer[0]) + ", " + buffer[1] + ")";
}

// "unit m, 3 decimals", "unit degree, 9 decimals".
std::string UnitAndDecimals(const ConversionStats& stats) {
    const std::string decimals = std::to_string(stats.decimals);
    // The plural form is chosen by the number of decimals, since that is the number the text
    // counts.
    if (stats.unit.empty()) return Fill(ngettext("no unit named, %1 decimal", "no unit named, %1 decimals", stats.decimals), {decimals});
    return Fill(ngettext("unit %1, %2 decimal", "unit %1, %2 decimals", stats.decimals), {stats.unit, decimals});
}

std::string JoinedWarnings(const std::vector<std::string>& warnings) {
    std::string text;
    for (const std::string& warning : warnings) text += (text.empty() ? "" : "; ") + warning;
    return text;
}

// A name or message as one field of a tab-separated log line.
std::string LogField(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The tab that separates fields, the newline that ends a line, the carriage return and the
        // backslash are escaped, so a name holding any of them stays in one field of one line;
        // Unescaped in run_log.cpp reverses this.
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// A turn by 0 leaves every point where it was.
bool Turned(const RunParameters& parameters) {
    // A run with the extra scale and shift parameters counts as turned even at azimuth 0.
    return parameters.azimuthDegrees != 0 || parameters.extra.has_value();
}

const char* OutcomeName(MapResult::Outcome outcome) {
    switch (outcome) {
    case MapResult::Outcome::kConverted:
        return "converted";
    case MapResult::Outcome::kFailed:
        return "failed";
    case MapResult::Outcome::kInterrupted:
        return "interrupted";
    case MapResult::Outcome::kSkipped:
        return "skipped";
    case MapResult::Outcome::kNotRun:
        break;
    }
    // kNotRun and any value outside the listed cases both give "not run".
    return "not run";
}

// The warning of a map whose rotated coordinates leave its Bounds.
std::string BoundsWarning(const std::string& input, const ConversionStats& stats, bool turned) {
    // stats.bounds is dereferenced unchecked; MapWarnings calls this only after OutsideBounds,
    // which returns false without Bounds.
    const Bounds& bounds = *stats.bounds;
    const int decimals = stats.decimals;
    const std::vector<std::string> values = {
        input, Point(stats.minFirst, stats.minSecond, decimals), Point(stats.maxFirst, stats.maxSecond, decimals),
        Point(bounds.minFirst, bounds.minSecond, decimals), Point(bounds.maxFirst, bounds.maxSecond, decimals)};
    // turned picks the wording: after a real turn the run moved the data out, while a run that
    // turned nothing found them outside already.
    if (turned) {
        return Fill(_("%1: the rotated coordinates span %2 %3, beyond the Bounds %4 %5 of its CoordSys; "
                      "other programs may lose precision on this map unless the Bounds are widened"),
                    values);
    }
    return Fill(_("%1: the map's data lie outside its Bounds: they span %2 %3, beyond the Bounds %4 "
                  "%5 of its CoordSys, already before this run, which turned nothing; other programs "
                  "may lose precision on this map unless the Bounds are widened"),
                values);
}

}  // namespace

std::vector<std::string> MapWarnings(const std::string& input, const ConversionStats& stats, bool turned) {
    std::vector<std::string> warnings;
    // These tests run in a fixed order that SummedWarnings replays to pick each warning by index;
    // adding, removing or reordering one here without the same change there makes it take the
    // wrong text or throw from at().
    if (!stats.dataLine) warnings.push_back(Fill(_("%1: the file has no Data line, so it holds no map objects"), {input}));
    if (stats.uprightShapes > 0) {
        warnings.push_back(Fill(ngettext("%1: %2 RECT, ROUNDRECT, ELLIPSE, ARC or TEXT object kept its upright shape, "
                                         "turned by its corners only; --exact-shapes turns it with the map",
                                         "%1: %2 RECT, ROUNDRECT, ELLIPSE, ARC or TEXT objects kept their upright "
                                         "shape, turned by their corners only; --exact-shapes turns them with the map",
                                         stats.uprightShapes),
                                {input, std::to_string(stats.uprightShapes)}));
    }
    // A map that leaves the degree range gets that warning instead of the Bounds warning, never
    // both; SummedWarnings keeps the same else-if.
    if (LeavesDegreeRange(stats)) {
        warnings.push_back(Fill(_("%1: the rotated coordinates span %2 %3, beyond the range of longitude and latitude "
                                  "(±180°, ±90°); the fitted Bounds stop at that range"),
                                {input, Point(stats.minFirst, stats.minSecond, stats.decimals),
                                 Point(stats.maxFirst, stats.maxSecond, stats.decimals)}));
    } else if (OutsideBounds(stats)) {
        warnings.push_back(BoundsWarning(input, stats, turned));
    }
    if (MidRowsDiffer(stats)) {
        warnings.push_back(Fill(_("%1: the .MIF holds %2 objects and the .MID %3 rows; other programs may give "
                                  "objects the attributes of others"),
                                {input, std::to_string(ObjectCount(stats)), std::to_string(stats.midRows)}));
    }
    if (stats.linesWithoutCount > 0) {
        std::string text = Fill(_("%1: line %2, '%3', stands where a count of points or sections belongs and is no "
                                  "number: the object ends before it and the line is written as it stands"),
                                {input, std::to_string(stats.firstLineWithoutCount), stats.firstLineWithoutCountText});
        // Only the first such line is quoted with its number and text; the rest are counted, so 3
        // such lines add " (2 more such lines)".
        if (stats.linesWithoutCount > 1) {
            const uint64_t more = stats.linesWithoutCount - 1;
            text += Fill(ngettext(" (%1 more such line)", " (%1 more such lines)", more), {std::to_string(more)});
        }
        warnings.push_back(std::move(text));
    }
    return warnings;
}

std::vector<std::string> AllMapWarnings(const std::string& input, const ConversionStats& stats, bool turned) {
    std::vector<std::string> warnings = MapWarnings(input, stats, turned);
    // The conversion's own warnings follow those built above, each put into the user's language.
    for (const std::string& text : stats.warnings) warnings.push_back(InUserLanguage(text));
    return warnings;
}

std::string SummedWarnings(const std::vector<MapJob>& jobs, const std::vector<MapResult>& results, bool turned) {
    // Each kind of warning: the maps it concerns, and their objects.
    struct Kind {
        // maps counts the maps that have this warning, and objects adds up their shapes or lines.
        // single is overwritten for each map and is shown only when maps is 1.
        size_t maps = 0;
        uint64_t objects = 0;
        std::string single;  // the warning naming the map, while it is the only one
    };
    Kind noData, upright, beyond, degrees, rows, noCount;
    // A std::map would sort the texts, so otherOrder keeps these warnings in the order they first
    // appeared.
    std::map<std::string, Kind> others;  // the conversion's own warnings, by their text
    std::vector<std::string> otherOrder;
    auto count = [](Kind& kind, uint64_t objects, std::string single) {
        ++kind.maps;
        kind.objects += objects;
        kind.single = std::move(single);
    };
    // Only converted maps are looked at, and the loop stops at the shorter of jobs and results.
    for (size_t i = 0; i < jobs.size() && i < results.size(); ++i) {
        if (results[i].outcome != MapResult::Outcome::kConverted) continue;
        const ConversionStats& stats = results[i].stats;
        const std::vector<std::string> own = MapWarnings(jobs[i].input, stats, turned);
        // next walks through own in step with the tests below, which repeat those of MapWarnings
        // in its order; at() throws std::out_of_range rather than reading past the end if they
        // fall out of step.
        size_t next = 0;
        if (!stats.dataLine) count(noData, 0, own.at(next++));
        if (stats.uprightShapes > 0) count(upright, stats.uprightShapes, own.at(next++));
        if (LeavesDegreeRange(stats)) {
            count(degrees, 0, own.at(next++));
        } else if (OutsideBounds(stats)) {
            count(beyond, 0, own.at(next++));
        }
        if (MidRowsDiffer(stats)) count(rows, 0, own.at(next++));
        if (stats.linesWithoutCount > 0) count(noCount, stats.linesWithoutCount, own.at(next++));
        for (const std::string& text : stats.warnings) {
            const std::string shown = InUserLanguage(text);
            if (!others.count(shown)) otherOrder.push_back(shown);
            // The same translated text from several maps lands in one entry; single names the map
            // in the same "input: text" form that MapWarnings uses.
            count(others[shown], 0, jobs[i].input + ": " + shown);
        }
    }
    std::string out;
    auto say = [&](const std::string& text) { out += Fill(_("mifrotate: warning: %1"), {text}) + "\n"; };
    auto maps = [](size_t count) {
        return Fill(ngettext("%1 map", "%1 maps", count), {std::to_string(count)});
    };
    // One map's warning as that map gave it; the same warning of many maps
    // once, with their count.
    auto summed = [&](const Kind& kind, auto many) {
        // A kind that no map had prints nothing, one map prints its own full warning, and several
        // maps print the summary that many builds, with the map count.
        if (kind.maps == 1) say(kind.single);
        if (kind.maps > 1) say(many());
    };
    summed(noData, [&] {
        return Fill(_("%1: the files have no Data line, so they hold no map objects"), {maps(noData.maps)});
    });
    summed(upright, [&] {
        return Fill(ngettext("%1: %2 RECT, ROUNDRECT, ELLIPSE, ARC or TEXT object kept its upright shape; "
                             "--exact-shapes turns it with the map",
                             "%1: %2 RECT, ROUNDRECT, ELLIPSE, ARC or TEXT objects kept their upright shape; "
                             "--exact-shapes turns them with the map",
                             upright.objects),
                    {maps(upright.maps), std::to_string(upright.objects)});
    });
    summed(beyond, [&] {
        return Fill(turned ? _("%1: the rotated coordinates leave the Bounds of their CoordSys; other programs may "
                               "lose precision on these maps unless the Bounds are widened (--fit-bounds)")
                           : _("%1: the maps' data lay outside the Bounds of their CoordSys already before this run; "
                               "other programs may lose precision on these maps unless the Bounds are widened"),
                    {maps(beyond.maps)});
    });
    summed(degrees, [&] {
        return Fill(_("%1: the rotated coordinates leave the range of longitude and latitude; the fitted Bounds "
                      "stop at ±180° and ±90°"),
                    {maps(degrees.maps)});
    });
    summed(rows, [&] {
        return Fill(_("%1: the objects of the .MIF are not as many as the rows of the .MID; other programs may "
                      "give objects the attributes of others"),
                    {maps(rows.maps)});
    });
    summed(noCount, [&] {
        return Fill(ngettext("%1: %2 line stood where a count of points or sections belongs and was no number; "
                             "the objects end before them and the lines are written as they stand",
                             "%1: %2 lines stood where a count of points or sections belongs and were no number; "
                             "the objects end before them and the lines are written as they stand",
                             noCount.objects),
                    {maps(noCount.maps), std::to_string(noCount.objects)});
    });
    for (const std::string& text : otherOrder) {
        const Kind& kind = others[text];
        // With several maps, the count of maps takes the place of the map name before the same
        // text.
        say(kind.maps == 1 ? kind.single : maps(kind.maps) + ": " + text);
    }
    // The pointer to --log and --json is added only when at least one warning was printed.
    if (!out.empty()) out += _("mifrotate: the warnings of each map are in --log and --json\n");
    return out;
}

std::string FailurePlace(const MapJob& job, const MapResult& result) {
    // Without a failing file, the map's input names the place; with a file and a line the place
    // reads "file:line", for example "town.mif:120".
    if (result.failedFile.empty()) return job.input;
    if (result.failedLine == 0) return result.failedFile;  // an output that could not be written
    return result.failedFile + ":" + std::to_string(result.failedLine);
}

std::string FailureMessage(const MapResult& result) {
    const std::string message = InUserLanguage(result.message);
    // A folder that could not be made is named in front of the system's message.
    if (result.unmadeFolder.empty()) return message;
    return Fill(_("cannot make the folder '%1': %2"), {result.unmadeFolder, message});
}

std::string FailureReport(const MapJob& job, const MapResult& result) {
    const std::string message = FailureMessage(result);
    // The system's words for a file that is already open, kept as the window
    // shows them, and what they mean here.
    if (result.message == "I/O エラー (32)") {
        // The named file is the failing file if one is known, else the job's output when no output
        // was found, else the output as found.
        const std::string& file = !result.failedFile.empty() ? result.failedFile
                                  : result.outMif.empty()    ? job.output
                                                             : result.outMif;
        return Fill(_("mifrotate: %1: %2: the output is an input of the map; give another output name"),
                    {file, result.message}) +
               "\n";
    }
    // A folder that could not be made, or a failure at a known line, is reported at FailurePlace
    // before any of the file system checks below.
    if (!result.unmadeFolder.empty() || (!result.failedFile.empty() && result.failedLine != 0)) {
        return "mifrotate: " + FailurePlace(job, result) + ": " + message + "\n";
    }
    // With no failing file named and the input .MIF found missing, the report names that input
    // file.
    if (result.failedFile.empty() && !result.inMif.empty() &&
        StatusOf(result.inMif, Links::kOwn).kind == FileStatus::Kind::kMissing) {
        return "mifrotate: " + result.inMif + ": " + message + "\n";
    }
    // An output whose folder is missing names that folder.
    const std::string& output = result.failedFile.empty() ? result.outMif : result.failedFile;
    if (!output.empty()) {
        const std::string folder = ParentFolder(output);
        // Anything other than a folder at the parent's place, nothing included, is reported as a
        // missing folder.
        if (StatusOf(folder).kind != FileStatus::Kind::kFolder) {
            return Fill(_("mifrotate: %1: the folder '%2' does not exist"), {output, folder}) + "\n";
        }
    }
    // Remaining failures are placed at the failing file if one is named, else at the job's input.
    if (!result.failedFile.empty()) return "mifrotate: " + FailurePlace(job, result) + ": " + message + "\n";
    return "mifrotate: " + job.input + ": " + message + "\n";
}

std::string SummaryLine(const MapJob& job, const MapResult& result, bool turned) {
    // The files read and written, as found: "town" names town.MIF or town.mif.
    const std::string& input = result.inMif.empty() ? job.input : result.inMif;
    const std::string& output = result.outMif.empty() ? job.output : result.outMif;
    switch (result.outcome) {
    // A converted map lists objects, pairs, unit and decimals, bytes read and seconds; the
    // outcomes after it name only the input, apart from skipped.
    case MapResult::Outcome::kConverted: {
        const ConversionStats& stats = result.stats;
        std::string line = input + " -> " + output + ": " + ObjectCounts(stats.objects) + "; " +
                           Pairs(stats.pairs) + "; " + UnitAndDecimals(stats) + "; " + Bytes(BytesRead(stats)) +
                           "; " + Format("%.2f s", result.seconds);
        if (!stats.dataLine) line += _("; no Data line");
        // A map is marked only when its extent leaves its Bounds, worded by whether the run turned
        // anything.
        if (OutsideBounds(stats)) line += turned ? _("; beyond its Bounds") : _("; data outside its Bounds");
        return line + "\n";
    }
    case MapResult::Outcome::kFailed:
        // Its message went to stderr.
        return Fill(_("%1: failed"), {input}) + "\n";
    case MapResult::Outcome::kInterrupted:
        return Fill(_("%1: interrupted"), {input}) + "\n";
    case MapResult::Outcome::kSkipped:
        // A skipped map is named by the job's own input and output.
        return Fill(_("%1 -> %2: skipped, the output is up to date"), {job.input, job.output}) + "\n";
    default:
        return Fill(_("%1: not run"), {input}) + "\n";
    }
}

std::string TotalLine(const std::vector<MapResult>& results, double seconds) {
    size_t converted = 0;
    size_t skipped = 0;
    std::array<uint64_t, kObjectKindCount> objects{};
    uint64_t pairs = 0;
    uint64_t bytes = 0;
    for (const MapResult& result : results) {
        if (result.outcome == MapResult::Outcome::kSkipped) ++skipped;
        if (result.outcome != MapResult::Outcome::kConverted) continue;
        ++converted;
        for (size_t kind = 0; kind < kObjectKindCount; ++kind) objects[kind] += result.stats.objects[kind];
        pairs += result.stats.pairs;
        bytes += BytesRead(result.stats);
    }
    const size_t maps = results.size();
    // Every outcome other than converted and skipped counts as failed, interrupted and not run
    // included: 5 maps with 3 converted and 1 skipped give 1 failed.
    const std::string counts =
        skipped == 0
            ? Fill(ngettext("total: %1 map, %2 converted, %3 failed", "total: %1 maps, %2 converted, %3 failed", maps),
                   {std::to_string(maps), std::to_string(converted), std::to_string(maps - converted)})
            : Fill(ngettext("total: %1 map, %2 converted, %3 failed, %4 skipped",
                            "total: %1 maps, %2 converted, %3 failed, %4 skipped", maps),
                   {std::to_string(maps), std::to_string(converted), std::to_string(maps - converted - skipped),
                    std::to_string(skipped)});
    return counts +
           "; " + ObjectCounts(objects) + "; " + Pairs(pairs) + "; " + Bytes(bytes) + "; " +
           Format("%.2f s", seconds) + "\n";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++p;
            continue;
        }
        // A well-formed UTF-8 sequence (no overlong forms, surrogates or
        // values beyond U+10FFFF) is copied; anything else is replaced.
        size_t length = 0;
        uint32_t lowest = 0;
        // C0, C1, F5 to FF and lone continuation bytes get length 0 and are invalid: the first two
        // could only start overlong forms, and the others values past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, lowest = 0x10000;
        }
        bool valid = length > 0 && static_cast<size_t>(end - p) >= length;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        uint32_t code = valid ? (c & (0xFF >> (length + 1))) : 0;
        for (size_t i = 1; valid && i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // lowest rejects overlong forms: E0 80 80 would decode to 0, which is below 0x800.
        valid = valid && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the lead byte is replaced and the scan resumes at the next byte, so E2 82 cut
            // off at the end yields two replacements.
            ++p;
        }
    }
    return out + "\"";
}

std::string AzimuthDms(double degrees) {
    // Seconds to four decimals, carried into the minutes and degrees.
    const double tenThousandths = std::round(std::fabs(degrees) * 3600 * 1e4);
    const double wholeSeconds = std::floor(tenThousandths / 1e4);
    const long long d = static_cast<long long>(wholeSeconds / 3600);
    const long long m = static_cast<long long>(std::fmod(wholeSeconds, 3600) / 60);
    const double s = std::fmod(wholeSeconds, 60) + (tenThousandths - wholeSeconds * 1e4) / 1e4;
    char buffer[96];
    // A minus sign is printed only when the rounded magnitude is not zero, so -0.00000001 prints
    // unsigned; %07.4f pads the seconds to two integer digits, as in 05.1234.
    std::snprintf(buffer, sizeof buffer, "%s%lld\u00b0%02lld'%07.4f\"", degrees < 0 && tenThousandths > 0 ? "-" : "", d,
                  m, s);
    return buffer;
}

std::string ParametersLine(const RunParameters& parameters) {
    const char* format =
        parameters.clockwise
            ? (parameters.inverse ? _("parameters: centre X %1, centre Y %2; azimuth %3 (%4\u00b0, inverse) clockwise")
                                  : _("parameters: centre X %1, centre Y %2; azimuth %3 (%4\u00b0) clockwise"))
            : (parameters.inverse
                   ? _("parameters: centre X %1, centre Y %2; azimuth %3 (%4\u00b0, inverse) counter-clockwise")
                   : _("parameters: centre X %1, centre Y %2; azimuth %3 (%4\u00b0) counter-clockwise"));
    // The azimuth is shown both in degrees, minutes and seconds and as the shortest decimal that
    // reads back exactly; scale and shift are appended only when extra is set.
    return Fill(format,
                {Shortest(parameters.centreX), Shortest(parameters.centreY), AzimuthDms(parameters.azimuthDegrees),
                 Shortest(parameters.azimuthDegrees)}) +
           (parameters.extra ? Fill(_("; scale %1, shift %2 (first number) %3 (second number)"),
                                    {Shortest(parameters.extra->scale), Shortest(parameters.extra->shiftP),
                                     Shortest(parameters.extra->shiftQ)})
                             : std::string()) +
           "\n";
}

std::string LogParameters(const RunParameters& parameters) {
    // The keys are fixed English words that are never translated, and the flags appear only when
    // set; this text becomes the parameters field that LoggedParameters returns for an output.
    return "centre_x=" + Shortest(parameters.centreX) + " centre_y=" + Shortest(parameters.centreY) +
           " azimuth=" + AzimuthDms(parameters.azimuthDegrees) +
           " azimuth_degrees=" + Shortest(parameters.azimuthDegrees) +
           (parameters.extra ? " scale=" + Shortest(parameters.extra->scale) +
                                   " shift_first=" + Shortest(parameters.extra->shiftP) +
                                   " shift_second=" + Shortest(parameters.extra->shiftQ)
                             : std::string()) +
           (parameters.inverse ? " inverse" : "") + (parameters.clockwise ? " clockwise" : "") +
           (parameters.exactShapes ? " exact_shapes" : "") +
           (parameters.fitBounds ? " fit_bounds" : "") +
           (parameters.decimals ? " fixed_decimals=" + std::to_string(*parameters.decimals) : std::string());
}

std::string LogLine(const std::string& date, const MapJob& job, const MapResult& result,
                    const RunParameters& parameters) {
    // The first five fields are date, input, output, parameters and outcome, and LoggedParameters
    // reads them by position; names are escaped with LogField so they cannot add fields or lines.
    std::string line = date + "\t" + LogField(job.input) + "\t" + LogField(job.output) + "\t" +
                       LogParameters(parameters) + "\t" + OutcomeName(result.outcome);
    if (result.outcome == MapResult::Outcome::kConverted) {
        const ConversionStats& stats = result.stats;
        std::string objects;
        for (size_t kind = 0; kind < kObjectKindCount; ++kind) {
            if (stats.objects[kind] == 0) continue;
            objects += objects.empty() ? "" : ",";
            objects += std::string(ObjectKindName(static_cast<ObjectKind>(kind))) + ":" +
                       std::to_string(stats.objects[kind]);
        }
        // The objects field reads objects=0 when the map had none, otherwise kind:count pairs
        // joined by commas.
        line += "\tobjects=" + (objects.empty() ? std::string("0") : objects) +
                " pairs=" + std::to_string(stats.pairs) + " mif_bytes=" + std::to_string(stats.mifBytesRead) +
                " mid_bytes=" + std::to_string(stats.midBytes);
        line += " unit=" + LogField(stats.unit) + " decimals=" + std::to_string(stats.decimals);
        if (OutsideBounds(stats)) line += " beyond_bounds";
        if (!stats.dataLine) line += " no_data_line";
        if (stats.uprightShapes > 0) line += " upright_shapes=" + std::to_string(stats.uprightShapes);
        // The words of each warning, as stderr gives them for one map.
        const std::string warnings = JoinedWarnings(AllMapWarnings(job.input, stats, Turned(parameters)));
        // The warnings field is added only when there is one, so a converted line has six or seven
        // fields.
        if (!warnings.empty()) line += "\t" + LogField(warnings);
    } else if (result.outcome == MapResult::Outcome::kFailed) {
        // A failed map gets its message as the sixth field; the other outcomes end after the
        // fifth.
        line += "\t" + LogField(FailureMessage(result));
    }
    return line + "\n";
}

namespace {

std::string ObjectsJson(const std::array<uint64_t, kObjectKindCount>& objects) {
    std::string text = "{";
    for (size_t kind = 0; kind < kObjectKindCount; ++kind) {
        if (kind > 0) text += ", ";
        // Unlike ObjectCounts, every kind is written whether or not it is zero, so the JSON always
        // has the same keys.
        text += JsonString(ObjectKindName(static_cast<ObjectKind>(kind))) + ": " + std::to_string(objects[kind]);
    }
    return text + "}";
}


}  // namespace

std::string MapJson(const MapJob& job, const MapResult& result, const RunParameters& parameters) {
    std::string json = "{\"input\": " + JsonString(job.input) + ", \"output\": " + JsonString(job.output) +
                       ", \"status\": " + JsonString(OutcomeName(result.outcome)) +
                       ", \"seconds\": " + Format("%.3f", result.seconds);
    if (result.outcome == MapResult::Outcome::kFailed) {
        json += ", \"message\": " + JsonString(FailureMessage(result));
        // file and line are added only when known; a line of 0 means there is no line.
        if (!result.failedFile.empty()) {
            json += ", \"file\": " + JsonString(result.failedFile);
            if (result.failedLine > 0) json += ", \"line\": " + std::to_string(result.failedLine);
        }
    }
    if (result.outcome == MapResult::Outcome::kConverted) {
        const ConversionStats& stats = result.stats;
        // midRows is null when the .MID was not copied, and unit is null when the map names none.
        json += ", \"objects\": " + ObjectsJson(stats.objects) + ", \"pairs\": " + std::to_string(stats.pairs) +
                ", \"mifBytesRead\": " + std::to_string(stats.mifBytesRead) +
                ", \"mifBytesWritten\": " + std::to_string(stats.mifBytesWritten) +
                ", \"midBytes\": " + std::to_string(stats.midBytes) +
                ", \"midCopied\": " + (stats.midCopied ? "true" : "false") +
                ", \"midRows\": " + (stats.midCopied ? std::to_string(stats.midRows) : std::string("null")) +
                ", \"unit\": " + (stats.unit.empty() ? std::string("null") : JsonString(stats.unit)) +
                ", \"decimals\": " + std::to_string(stats.decimals);
        json += ", \"extent\": ";
        // The extent is null when no pairs were rotated.
        if (stats.pairs > 0) {
            json += "{\"minFirst\": " + JsonNumber(stats.minFirst) + ", \"minSecond\": " + JsonNumber(stats.minSecond) +
                    ", \"maxFirst\": " + JsonNumber(stats.maxFirst) + ", \"maxSecond\": " +
                    JsonNumber(stats.maxSecond) + "}";
        } else {
            json += "null";
        }
        const std::string warning = JoinedWarnings(AllMapWarnings(job.input, stats, Turned(parameters)));
        json += ", \"warning\": " + (warning.empty() ? std::string("null") : JsonString(warning));
    }
    return json + "}";
}

std::string TotalJson(const std::vector<MapResult>& results, double seconds) {
    size_t converted = 0;
    size_t skipped = 0;
    std::array<uint64_t, kObjectKindCount> objects{};
    uint64_t pairs = 0;
    uint64_t bytes = 0;
    for (const MapResult& result : results) {
        if (result.outcome == MapResult::Outcome::kSkipped) ++skipped;
        if (result.outcome != MapResult::Outcome::kConverted) continue;
        ++converted;
        for (size_t kind = 0; kind < kObjectKindCount; ++kind) objects[kind] += result.stats.objects[kind];
        pairs += result.stats.pairs;
        bytes += BytesRead(result.stats);
    }
    // Failed is counted as in TotalLine, so interrupted and not run maps are included.
    return "{\"maps\": " + std::to_string(results.size()) + ", \"converted\": " + std::to_string(converted) +
           ", \"failed\": " + std::to_string(results.size() - converted - skipped) +
           ", \"skipped\": " + std::to_string(skipped) + ", \"objects\": " + ObjectsJson(objects) +
           ", \"pairs\": " + std::to_string(pairs) + ", \"bytesRead\": " + std::to_string(bytes) +
           ", \"seconds\": " + Format("%.3f", seconds) + "}";
}

std::string SummaryJson(const std::vector<MapJob>& jobs, const std::vector<MapResult>& results, double seconds,
                        const RunParameters& parameters) {
    // Without extra parameters the scale is written as 1 and the shift as [0, 0], so these keys
    // are always present.
    std::string json = "{\n  \"parameters\": {\"centre\": {\"x\": " + Shortest(parameters.centreX) +
                       ", \"y\": " + Shortest(parameters.centreY) + "}, \"azimuth_degrees\": " +
                       Shortest(parameters.azimuthDegrees) + ", \"azimuth_dms\": " +
                       JsonString(AzimuthDms(parameters.azimuthDegrees)) + ", \"sense\": " +
                       (parameters.clockwise ? "\"clockwise\"" : "\"counter-clockwise\"") + ", \"scale\": " + Shortest(parameters.extra ? parameters.extra->scale : 1) +
                       ", \"shift\": [" + Shortest(parameters.extra ? parameters.extra->shiftP : 0) + ", " +
                       Shortest(parameters.extra ? parameters.extra->shiftQ : 0) + "]" +
                       ", \"inverse\": " + (parameters.inverse ? "true" : "false") + "},\n  \"maps\": [";
    // Jobs and results are paired by index, so results must hold an entry for every job.
    for (size_t i = 0; i < jobs.size(); ++i) {
        json += i == 0 ? "\n    " : ",\n    ";
        json += MapJson(jobs[i], results[i], parameters);
    }
    // An empty run closes the list on the same line, as "maps": [].
    json += jobs.empty() ? "],\n" : "\n  ],\n";
    return json + "  \"total\": " + TotalJson(results, seconds) + "\n}\n";
}

}  // namespace helmert
