#pragma once

#include <string>
#include <vector>

#include "map_plan.h"
#include "files/map_runner.h"
#include "transforms/helmert_transform.h"

namespace helmert {

// The parameters a run turned its maps with, as the summary, the JSON
// document and the log record them for a survey record.
struct RunParameters {
    double centreX = 0;         // paired with the second number of each pair
    double centreY = 0;         // paired with the first number
    double azimuthDegrees = 0;  // the angle turned by (the opposite one with --inverse)
    bool inverse = false;
    // The scale about the centre and the shift after the turn, when the run
    // has them.
    std::optional<ScaleAndShift> extra;
    // The options that change what a map's output holds.
    bool exactShapes = false;
    bool fitBounds = false;
    std::optional<int> decimals;  // --decimals
    // The angle was given clockwise (--clockwise): `azimuthDegrees` counts
    // clockwise, else counter-clockwise.
    bool clockwise = false;
};

// The azimuth as signed degrees, minutes and seconds: "-1°30'12.5000\"".
std::string AzimuthDms(double degrees);

// The summary's first line (with its line break): centre and azimuth.
std::string ParametersLine(const RunParameters& parameters);

// The parameters as the log records them, one field without tabs:
// "centre_x=1000 centre_y=2000 azimuth=... azimuth_degrees=1.5", then scale
// and shift, "inverse", "clockwise", "exact_shapes", "fit_bounds" and "fixed_decimals=N"
// where the run has them.
std::string LogParameters(const RunParameters& parameters);

// The log record of one map (one line, with its line break): `date`, input,
// output, parameters, outcome and counts, separated by tabs. Tabs, line
// breaks and backslashes in names and messages are written as \t, \n, \r
// and \\.
std::string LogLine(const std::string& date, const MapJob& job, const MapResult& result,
                    const RunParameters& parameters);

// The warnings on a converted map, each naming `input`: a file without a
// Data line holds no map objects; RECT, ROUNDRECT, ELLIPSE, ARC and TEXT
// objects that kept their upright shape; coordinates beyond the Bounds of the
// map's CoordSys (`turned`: the run turned them there; otherwise the map's
// data already lay outside).
std::vector<std::string> MapWarnings(const std::string& input, const ConversionStats& stats, bool turned);

// The warnings of many maps at once, each line with its line break: a
// warning that concerns one map only names it, as MapWarnings does; one that
// concerns several is said once with the count of maps (and of objects), so
// that the detail of each map is left to the log and the JSON document.
std::string SummedWarnings(const std::vector<MapJob>& jobs, const std::vector<MapResult>& results, bool turned);

// All warnings of a converted map: those of MapWarnings and those of the
// conversion, in the user's language.
std::vector<std::string> AllMapWarnings(const std::string& input, const ConversionStats& stats, bool turned);

// Where a map's run failed: "FILE:LINE" of the .MIF read when the failure
// says, otherwise the input's name as given.
std::string FailurePlace(const MapJob& job, const MapResult& result);

// A failed map's message in the user's language; one whose output folder
// could not be made names that folder.
std::string FailureMessage(const MapResult& result);

// The line (with its line break) that reports a failed map on stderr:
// "mifrotate: PLACE: message", the place being the file the failure concerns
// (the line of the .MIF, the input tried, the output that is the input, the
// missing folder of an output) and the message in the user's language.
std::string FailureReport(const MapJob& job, const MapResult& result);

// One line (with its line break) on a map's run for a person to read.
std::string SummaryLine(const MapJob& job, const MapResult& result, bool turned);

// The closing line: maps converted and failed, objects, pairs, bytes, seconds.
std::string TotalLine(const std::vector<MapResult>& results, double seconds);

// The same summary as one JSON document (UTF-8, ending in a line break), with
// the parameters; its keys and status words are never translated.
std::string SummaryJson(const std::vector<MapJob>& jobs, const std::vector<MapResult>& results, double seconds,
                        const RunParameters& parameters);

// One map's object of the JSON document, on one line: input, output,
// status, seconds, and the counts of a converted map or the message of a
// failed one. --json-lines writes it alone on its line.
std::string MapJson(const MapJob& job, const MapResult& result, const RunParameters& parameters);

// The JSON object of the totals of `results` (maps, converted, failed,
// skipped, objects, pairs, bytes read, seconds), on one line.
std::string TotalJson(const std::vector<MapResult>& results, double seconds);

// `text` as a JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace helmert
