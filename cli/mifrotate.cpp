// mifrotate: rotates MIF/MID maps from the command line, without a display,
// one map or many at once.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/utf8_path.h"
#include "core_messages.h"
#include "files/file_names.h"
#include "files/mif_conversion.h"
#include "helmert_report.h"
#include "help_text.h"
#include "map_plan.h"
#include "files/map_runner.h"
#include "messages.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "platform/file_io.h"
#include "platform/log_file.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "platform/user_folders.h"
#include "progress_line.h"
#include "run_log.h"
#include "settings_file.h"
#include "summary.h"
#include "svg_preview.h"
#include "transforms/control_points.h"
#include "transforms/helmert_estimation.h"
#include "transforms/helmert_transform.h"
#include "transforms/rotation.h"

namespace {

using namespace helmert;

constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

enum class OptionId {
    kCentreX, kCentreY, kDegrees, kMinutes, kSeconds, kAzimuth, kClockwise, kInverse, kScale, kShift, kExactShapes, kFitBounds,
    kSettings, kControlPoints, kModel, kTolerance, kEstimateOnly, kAcceptFlagged, kColumns, kAlpha, kSigma,
    kOutputDir, kSuffix, kJobs, kDecimals, kQuiet, kJson, kLog, kHelp, kVersion, kPreview, kPreviewOnly,
    kRecursive, kSkipExisting, kJsonLines
};
enum class Argument { kNone, kRequired, kOptional, kTwo };

struct OptionSpec {
    const char* name;  // without the leading "--"
    char shortName;    // 0 when there is none
    Argument argument;
    OptionId id;
};

constexpr OptionSpec kOptions[] = {
    {"centre-x", 'x', Argument::kRequired, OptionId::kCentreX},
    {"centre-y", 'y', Argument::kRequired, OptionId::kCentreY},
    {"center-x", 0, Argument::kRequired, OptionId::kCentreX},
    {"center-y", 0, Argument::kRequired, OptionId::kCentreY},
    {"degrees", 0, Argument::kRequired, OptionId::kDegrees},
    {"minutes", 0, Argument::kRequired, OptionId::kMinutes},
    {"seconds", 0, Argument::kRequired, OptionId::kSeconds},
    {"azimuth", 0, Argument::kRequired, OptionId::kAzimuth},
    {"clockwise", 0, Argument::kNone, OptionId::kClockwise},
    {"inverse", 0, Argument::kNone, OptionId::kInverse},
    {"scale", 0, Argument::kRequired, OptionId::kScale},
    {"shift", 0, Argument::kTwo, OptionId::kShift},
    {"control-points", 0, Argument::kRequired, OptionId::kControlPoints},
    {"model", 0, Argument::kRequired, OptionId::kModel},
    {"tolerance", 0, Argument::kRequired, OptionId::kTolerance},
    {"columns", 0, Argument::kRequired, OptionId::kColumns},
    {"alpha", 0, Argument::kRequired, OptionId::kAlpha},
    {"sigma", 0, Argument::kRequired, OptionId::kSigma},
    {"estimate-only", 0, Argument::kNone, OptionId::kEstimateOnly},
    {"accept-flagged", 0, Argument::kNone, OptionId::kAcceptFlagged},
    {"exact-shapes", 0, Argument::kNone, OptionId::kExactShapes},
    {"fit-bounds", 0, Argument::kNone, OptionId::kFitBounds},
    {"settings", 0, Argument::kOptional, OptionId::kSettings},
    {"output-dir", 0, Argument::kRequired, OptionId::kOutputDir},
    {"suffix", 0, Argument::kRequired, OptionId::kSuffix},
    {"jobs", 'j', Argument::kRequired, OptionId::kJobs},
    {"decimals", 0, Argument::kRequired, OptionId::kDecimals},
    {"quiet", 'q', Argument::kNone, OptionId::kQuiet},
    {"json", 0, Argument::kNone, OptionId::kJson},
    {"log", 0, Argument::kRequired, OptionId::kLog},
    {"help", 'h', Argument::kNone, OptionId::kHelp},
    {"version", 0, Argument::kNone, OptionId::kVersion},
    {"preview", 0, Argument::kRequired, OptionId::kPreview},
    {"preview-only", 0, Argument::kNone, OptionId::kPreviewOnly},
    {"recursive", 'r', Argument::kNone, OptionId::kRecursive},
    {"skip-existing", 0, Argument::kNone, OptionId::kSkipExisting},
    {"json-lines", 0, Argument::kNone, OptionId::kJsonLines},
};

struct Options {
    std::optional<std::string> centreX, centreY, degrees, minutes, seconds, azimuth;
    bool clockwise = false, inverse = false;
    std::optional<std::string> scale;
    std::optional<std::pair<std::string, std::string>> shift;
    std::optional<std::string> controlPoints, model, tolerance, columns, alpha, sigma;
    bool estimateOnly = false, acceptFlagged = false;
    bool exactShapes = false, fitBounds = false;
    std::optional<std::string> settings;  // engaged by --settings; empty: the window's file
    std::optional<std::string> outputDir, suffix;
    std::optional<std::string> jobs;
    std::optional<std::string> log;
    std::optional<std::string> decimals;
    bool quiet = false, json = false, help = false, version = false;
    std::optional<std::string> preview;  // the SVG file of the preview
    bool previewOnly = false;
    bool recursive = false, skipExisting = false, jsonLines = false;
    std::vector<std::string> names;
};

struct UsageError {
    std::string problem;
};

// A failure found before any map runs: a bad value or name. Its text follows
// "mifrotate: ", and the run ends with status 1, nothing written.
struct RunFailure {
    std::string problem;
};

bool EndsWithIni(const std::string& text) {
    if (text.size() < 4) return false;
    std::string end = text.substr(text.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".ini";
}

void Apply(Options& options, OptionId id, std::string value, std::string second = {}) {
    switch (id) {
    case OptionId::kCentreX: options.centreX = std::move(value); break;
    case OptionId::kCentreY: options.centreY = std::move(value); break;
    case OptionId::kDegrees: options.degrees = std::move(value); break;
    case OptionId::kMinutes: options.minutes = std::move(value); break;
    case OptionId::kSeconds: options.seconds = std::move(value); break;
    case OptionId::kAzimuth: options.azimuth = std::move(value); break;
    case OptionId::kClockwise: options.clockwise = true; break;
    case OptionId::kInverse: options.inverse = true; break;
    case OptionId::kScale: options.scale = std::move(value); break;
    case OptionId::kShift: options.shift = {std::move(value), std::move(second)}; break;
    case OptionId::kControlPoints: options.controlPoints = std::move(value); break;
    case OptionId::kModel: options.model = std::move(value); break;
    case OptionId::kTolerance: options.tolerance = std::move(value); break;
    case OptionId::kColumns: options.columns = std::move(value); break;
    case OptionId::kAlpha: options.alpha = std::move(value); break;
    case OptionId::kSigma: options.sigma = std::move(value); break;
    case OptionId::kEstimateOnly: options.estimateOnly = true; break;
    case OptionId::kAcceptFlagged: options.acceptFlagged = true; break;
    case OptionId::kExactShapes: options.exactShapes = true; break;
    case OptionId::kFitBounds: options.fitBounds = true; break;
    case OptionId::kSettings: options.settings = std::move(value); break;
    case OptionId::kOutputDir: options.outputDir = std::move(value); break;
    case OptionId::kSuffix: options.suffix = std::move(value); break;
    case OptionId::kJobs: options.jobs = std::move(value); break;
    case OptionId::kDecimals: options.decimals = std::move(value); break;
    case OptionId::kQuiet: options.quiet = true; break;
    case OptionId::kJson: options.json = true; break;
    case OptionId::kLog: options.log = std::move(value); break;
    case OptionId::kHelp: options.help = true; break;
    case OptionId::kVersion: options.version = true; break;
    case OptionId::kPreview: options.preview = std::move(value); break;
    case OptionId::kPreviewOnly: options.previewOnly = true; break;
    case OptionId::kRecursive: options.recursive = true; break;
    case OptionId::kSkipExisting: options.skipExisting = true; break;
    case OptionId::kJsonLines: options.jsonLines = true; break;
    }
}

// Reads the command line in the manner of getopt_long: "--name=value" or
// "--name value", "-x value" or "-xvalue", "--" ending the options. An
// option's value is taken as it stands, also when it begins with '-'.
Options ParseCommandLine(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.names.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* spec = nullptr;
        std::optional<std::string> attached;
        std::string shown;
        if (argument[1] == '-') {
            const size_t equals = argument.find('=');
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (equals != std::string::npos) attached = argument.substr(equals + 1);
            for (const OptionSpec& candidate : kOptions) {
                if (name == candidate.name) spec = &candidate;
            }
            shown = "--" + name;
        } else {
            for (const OptionSpec& candidate : kOptions) {
                if (candidate.shortName == argument[1]) spec = &candidate;
            }
            if (spec && argument.size() > 2) {
                if (spec->argument == Argument::kNone) {
                    throw UsageError{Fill(_("unknown option %1 (short options cannot be combined)"), {argument})};
                }
                attached = argument.substr(2);
            }
            shown = argument.substr(0, 2);
        }
        if (!spec) throw UsageError{Fill(_("unknown option %1"), {shown})};

        switch (spec->argument) {
        case Argument::kNone:
            if (attached) throw UsageError{Fill(_("option %1 takes no value"), {shown})};
            Apply(options, spec->id, {});
            break;
        case Argument::kRequired:
            if (!attached) {
                if (i + 1 >= argc) throw UsageError{Fill(_("option %1 needs a value"), {shown})};
                attached = argv[++i];
            }
            Apply(options, spec->id, *attached);
            break;
        case Argument::kOptional:
            // An optional value is attached with '='; a following argument
            // counts as the value only when it names an .ini file, since any
            // other name is a map.
            if (!attached && i + 1 < argc && !optionsEnded && EndsWithIni(argv[i + 1])) attached = argv[++i];
            if (attached && attached->empty()) {
                throw UsageError{Fill(_("option %1 needs a file name after '='"), {shown})};
            }
            Apply(options, spec->id, attached.value_or(""));
            break;
        case Argument::kTwo:
            if (attached || i + 2 >= argc) throw UsageError{Fill(_("option %1 needs two values: %1 DP DQ"), {shown})};
            Apply(options, spec->id, argv[i + 1], argv[i + 2]);
            i += 2;
            break;
        }
    }
    return options;
}

// The settings file of the window: that of the helmert program installed
// beside mifrotate, or, in a build tree, of ../ui/helmert.
std::string WindowSettingsPath(const char* argv0) {
    const std::filesystem::path folder = Utf8Path(ExecutablePath(argv0)).parent_path();
    const std::filesystem::path candidates[] = {folder / "helmert", (folder / ".." / "ui" / "helmert").lexically_normal()};
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return SettingsFilePath(Utf8Name(candidate));
    }
    return SettingsFilePath(Utf8Name(candidates[0]));
}

unsigned ParseJobs(const std::string& text) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError{Fill(_("--jobs needs a whole number from 1 to 9999, not '%1'"), {text})};
    }
    const unsigned jobs = static_cast<unsigned>(std::stoul(text));
    if (jobs == 0) throw UsageError{Fill(_("--jobs needs a whole number from 1 to 9999, not '%1'"), {text})};
    return jobs;
}

// A number text of the command line in the form the core reads with a full
// stop: scripts write a full stop whatever the locale, people may write the
// locale's separator. A text that reads in neither form stays as it is, so
// that its message quotes it unchanged.
std::string CommandLineFloat(const std::string& text, char separator) {
    double value = 0;
    if (separator == '.' || ScanFloat(text, '.', value) != FloatScan::kInvalid) return text;
    if (ScanFloat(text, separator, value) == FloatScan::kInvalid) return text;
    std::string plain = text;
    std::replace(plain.begin(), plain.end(), separator, '.');
    return plain;
}

int ParseDecimals(const std::string& text) {
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) > kMaxDecimals) {
        throw UsageError{Fill(_("--decimals needs a whole number from 0 to %1, not '%2'"),
                              {std::to_string(kMaxDecimals), text})};
    }
    return std::stoi(text);
}

// Where each of the five number texts came from, for the messages: the
// option that gave it, or the key of the settings file.
struct FieldSources {
    std::string x, y, degrees, minutes, seconds;
};

// Parses one number text with `parse`, naming `source` in the failure.
template <typename Parse>
auto Named(const std::string& source, Parse parse) {
    try {
        return parse();
    } catch (const Error& error) {
        throw RunFailure{source + ": " + InUserLanguage(error.what())};
    }
}

// Reads "D:M:S", "D:M" or decimal degrees. A leading minus negates the
// whole angle, so that -0:30 is half a degree below zero, as -1:30 is one
// and a half; the three fields of the window keep their own rule.
double AzimuthText(const std::string& text, char separator) {
    const std::string source = "--azimuth";
    const size_t first = text.find(':');
    if (first == std::string::npos) {
        return Named(source, [&] { return ParseFloat(CommandLineFloat(text, separator), '.'); });
    }
    const size_t start = text.find_first_not_of(' ');
    const bool negative = start != std::string::npos && start < first && text[start] == '-';
    const std::string degrees = negative ? text.substr(start + 1, first - start - 1) : text.substr(0, first);
    const size_t second = text.find(':', first + 1);
    const std::string minutes = text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                     : second - first - 1);
    const std::string seconds = second == std::string::npos ? "0" : text.substr(second + 1);
    // A sign after the leading minus is no angle.
    if (negative && !degrees.empty() && (degrees[0] == '-' || degrees[0] == '+')) {
        throw RunFailure{source + ": " + InUserLanguage(NotAnIntegerMessage(text.substr(0, first)))};
    }
    const int32_t d = Named(source, [&] { return ParseInteger(degrees); });
    const int32_t m = Named(source, [&] { return ParseInteger(minutes); });
    const double s = Named(source, [&] { return ParseFloat(CommandLineFloat(seconds, separator), '.'); });
    // The window's rule, for a degree count that is not negative unless it
    // was given so without the leading minus.
    const double minutePart = m / 60.0;
    const double secondPart = s / 3600.0;
    const double theta = d < 0 ? (d - minutePart) - secondPart : (d + minutePart) + secondPart;
    return negative ? -theta : theta;
}

// Fills `parameters` from the field texts and the --azimuth text, in the
// window's order: X, Y, then the angle. Throws RunFailure naming the option
// or settings key of the first bad text.
void ReadRotation(RotationParameters& parameters, const FieldTexts& fields, const FieldSources& sources,
                  const std::optional<std::string>& azimuth, char separator) {
    const double x = Named(sources.x, [&] { return ParseFloat(CommandLineFloat(fields.eX, separator), '.'); });
    const double y = Named(sources.y, [&] { return ParseFloat(CommandLineFloat(fields.eY, separator), '.'); });
    parameters.CentreX = x;
    parameters.CentreY = y;
    if (azimuth) {
        SetAzimuth(parameters, AzimuthText(*azimuth, separator));
        return;
    }
    const std::string seconds = CommandLineFloat(fields.eByo, separator);
    Named(sources.degrees, [&] { return ParseInteger(fields.eDo); });
    Named(sources.minutes, [&] { return ParseInteger(fields.eFun); });
    Named(sources.seconds, [&] { return ParseFloat(seconds, '.'); });
    ReadParameters(parameters, CommandLineFloat(fields.eX, separator), CommandLineFloat(fields.eY, separator),
                   fields.eDo, fields.eFun, seconds, '.');
}

// Writes straight to stderr, below stdio, so that messages from the
// reporting thread keep their order with the progress line.
void WriteError(const std::string& text) { WriteStandardError(text); }

// The progress line on a terminal, drawn once the work has taken a second
// and redrawn four times a second, fitted to the terminal's width each time.
class ProgressLine {
public:
    ProgressLine(bool enabled, size_t maps, uint64_t bytesTotal) : m_enabled(enabled) {
        m_progress.maps = maps;
        m_progress.bytesTotal = bytesTotal;
    }

    void Update(size_t mapsEnded, uint64_t bytesDone, double seconds) {
        if (!m_enabled || seconds < 1.0 || seconds - m_drawnAt < 0.25) return;
        m_drawnAt = seconds;
        m_progress.mapsEnded = mapsEnded;
        m_progress.bytesDone = bytesDone;
        m_progress.seconds = seconds;
        WriteError("\r" + ProgressText(m_progress, TerminalColumns(StandardStream::kError)) + "\x1b[K");
        m_shown = true;
    }

    void Clear() {
        if (!m_shown) return;
        WriteError("\r\x1b[K");
        m_shown = false;
        m_drawnAt = 0;
    }

private:
    bool m_enabled;
    Progress m_progress;
    bool m_shown = false;
    double m_drawnAt = 0;
};

// True when GNU parallel started this process as one of its jobs.
bool UnderGnuParallel() { return std::getenv("PARALLEL_SEQ") != nullptr || std::getenv("PARALLEL_JOBSLOT") != nullptr; }

int Usage(const std::string& problem) {
    WriteError("mifrotate: " + problem + "\n" + _(kUsageLines));
    return kUsageStatus;
}

// Flushes stdout and reports a failure to write it; a script must not take
// a lost summary for success.
int FinishStdout(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        WriteError(Fill(_("mifrotate: cannot write to standard output: %1"), {std::strerror(errno)}) + "\n");
        return status == 0 ? kFailureStatus : status;
    }
    return status;
}

// Why the log could not be opened, in the user's language.
std::string LogRefusalText(const LogFile& log) {
    switch (log.Refused()) {
    case LogFile::Refusal::kNotRegular:
        return _("it is not a regular file");
    case LogFile::Refusal::kForeignLink:
        return _("it is another user's link in a folder that others may write");
    default:
        return SystemErrorText(log.Error());
    }
}

// What a run converts, and how, once the command line has been read.
struct MapRun {
    const Options& options;
    const std::vector<MapJob>& maps;
    const std::vector<TreeProblem>& treeProblems;
    const ConversionOptions& conversion;
    const RunParameters& record;
    unsigned jobs;
    const HelmertEstimate* estimate;  // with --control-points
    const std::vector<ControlPoint>& controlPoints;
    const ColumnLayout& columns;  // how the control points' columns were read
};

// Reports what could not be walked of the trees; true when any of it counts
// as a failure (a folder not read, a link loop).
bool ReportTreeProblems(const std::vector<TreeProblem>& problems) {
    bool failed = false;
    for (const TreeProblem& problem : problems) {
        switch (problem.kind) {
        case TreeProblem::Kind::kUnreadable:
            WriteError(Fill(_("mifrotate: %1: folder not read, skipped: %2"), {problem.path, InUserLanguage(problem.message)}) +
                       "\n");
            failed = true;
            break;
        case TreeProblem::Kind::kLinkLoop:
            WriteError(Fill(_("mifrotate: %1: a link loop, skipped"), {problem.path}) + "\n");
            failed = true;
            break;
        case TreeProblem::Kind::kLinkToFolder:
            WriteError(Fill(_("mifrotate: warning: %1: a link to a folder, not followed"), {problem.path}) + "\n");
            break;
        }
    }
    return failed;
}

// Which maps --skip-existing leaves out: those whose outputs are up to date
// and, where the log names their output, were last written with the
// parameters of this run. Throws Error when the log cannot be read.
std::vector<bool> UpToDateMaps(const MapRun& run, FolderListings& listings) {
    std::vector<bool> skip(run.maps.size(), false);
    if (!run.options.skipExisting || run.options.previewOnly) return skip;
    const auto logged = run.options.log ? LoggedParameters(*run.options.log)
                                        : std::unordered_map<std::string, std::string>();
    const std::string parameters = LogParameters(run.record);
    for (size_t i = 0; i < run.maps.size(); ++i) {
        if (!OutputUpToDate(run.maps[i], listings)) continue;
        const auto found = logged.find(LogOutputKey(run.maps[i].output));
        skip[i] = found == logged.end() || found->second == parameters;
    }
    return skip;
}

// Converts the maps of `run` and reports: warnings and failures on stderr as
// maps end, the log and --json-lines as they end, the summary at the end.
// Returns the exit status.
int ConvertMaps(const MapRun& run, FolderListings& listings) {
    const Options& options = run.options;
    const std::vector<MapJob>& maps = run.maps;
    const RunParameters& record = run.record;
    std::vector<bool> skip;
    try {
        skip = UpToDateMaps(run, listings);
    } catch (const Error& error) {
        WriteError(Fill(_("mifrotate: cannot read the log file '%1': %2"), {*options.log, error.what()}) + "\n");
        return kFailureStatus;
    }

    // The log is opened before any map, so that a run whose record cannot be
    // kept converts nothing.
    std::unique_ptr<LogFile> log;
    if (options.log) {
        log = std::make_unique<LogFile>(*options.log);
        if (log->Refused() != LogFile::Refusal::kNone) {
            WriteError(Fill(_("mifrotate: cannot open the log file '%1': %2"), {*options.log, LogRefusalText(*log)}) +
                       "\n");
            return kFailureStatus;
        }
    }
    bool logFailed = false;
    const bool treeFailed = ReportTreeProblems(run.treeProblems);

    // The maps to convert, and every input byte of them (both files of each
    // map), counted before the run so that the time left is real.
    std::vector<MapJob> toRun;
    std::vector<size_t> runIndex;
    uint64_t bytesTotal = 0;
    std::vector<uint64_t> midBytes;
    for (size_t i = 0; i < maps.size(); ++i) {
        if (skip[i]) continue;
        const InputSizes sizes = MapInputSizes(maps[i], listings);
        bytesTotal += sizes.mif + sizes.mid;
        midBytes.push_back(sizes.mid);
        toRun.push_back(maps[i]);
        runIndex.push_back(i);
    }
    const size_t skippedCount = maps.size() - toRun.size();
    uint64_t midBytesEnded = 0;

    // A turn by 0 without scale or shift leaves every point where it was:
    // coordinates outside the Bounds lay there before.
    const bool turned = record.azimuthDegrees != 0 || record.extra.has_value();
    ProgressLine progress(!options.quiet && IsTerminal(StandardStream::kError), maps.size(), bytesTotal);
    std::vector<MapResult> results(maps.size());
    auto mapEnded = [&](size_t index, const MapResult& result) {
        if (log && !logFailed && !log->Append(LogLine(LocalTimestamp(), maps[index], result, record))) {
            logFailed = true;
            progress.Clear();
            WriteError(Fill(_("mifrotate: cannot write to the log file '%1': %2"),
                            {*options.log, SystemErrorText(log->Error())}) +
                       "\n");
        }
        if (options.jsonLines) {
            // Each line whole as the map ends, for tools that follow the run.
            std::fputs((MapJson(maps[index], result, record) + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
        // A failure is said at once, and only here; the warnings of many
        // maps are summed up at the end.
        std::string report;
        if (result.outcome == MapResult::Outcome::kFailed) {
            report = FailureReport(maps[index], result);
        } else if (result.outcome == MapResult::Outcome::kConverted && maps.size() == 1) {
            for (const std::string& warning : AllMapWarnings(maps[index].input, result.stats, turned)) {
                report += Fill(_("mifrotate: warning: %1"), {warning}) + "\n";
            }
        }
        if (report.empty()) return;
        progress.Clear();
        WriteError(report);
    };
    for (size_t i = 0; i < maps.size(); ++i) {
        if (!skip[i]) continue;
        results[i].outcome = MapResult::Outcome::kSkipped;
        mapEnded(i, results[i]);
    }
    RunObserver observer;
    observer.stopRequested = [] { return StopSignal() != 0; };
    observer.mapEnded = [&](size_t index, const MapResult& result) {
        midBytesEnded += midBytes[index];
        mapEnded(runIndex[index], result);
    };
    observer.tick = [&](size_t mapsEnded, uint64_t bytesRead, double seconds) {
        progress.Update(skippedCount + mapsEnded, bytesRead + midBytesEnded, seconds);
    };

    const auto start = std::chrono::steady_clock::now();
    if (!options.previewOnly) {
        std::vector<MapResult> ran = RunMaps(run.conversion, toRun, run.jobs, observer, listings);
        for (size_t i = 0; i < ran.size(); ++i) results[runIndex[i]] = std::move(ran[i]);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.Clear();
    if (maps.size() > 1) WriteError(SummedWarnings(maps, results, turned));

    if (const int signal = StopSignal()) {
        // Maps that ended keep their outputs; the rest were left untouched.
        // End by the signal itself so that the caller sees why.
        WriteError(Fill(_("mifrotate: stopped by signal %1"), {std::to_string(signal)}) + "\n");
        if (log) log->Close();
        std::fflush(stdout);
        EndBySignal(signal);
    }

    bool allConverted = !treeFailed;
    for (const MapResult& result : results) {
        if (result.outcome != MapResult::Outcome::kConverted && result.outcome != MapResult::Outcome::kSkipped) {
            allConverted = false;
        }
    }
    if (log && !log->Close() && !logFailed) {
        logFailed = true;
        WriteError(Fill(_("mifrotate: cannot write to the log file '%1': %2"),
                        {*options.log, SystemErrorText(log->Error())}) +
                   "\n");
    }
    if (logFailed) allConverted = false;
    if (options.jsonLines) {
        std::fputs(("{\"total\": " + TotalJson(results, seconds) + "}\n").c_str(), stdout);
    } else if (options.json && run.estimate) {
        std::fputs(HelmertReportJson(*run.estimate, run.controlPoints, run.columns, SummaryJson(maps, results, seconds, record))
                       .c_str(),
                   stdout);
    } else if (options.json) {
        std::fputs(SummaryJson(maps, results, seconds, record).c_str(), stdout);
    } else if (!options.quiet) {
        std::fputs(ParametersLine(record).c_str(), stdout);
        for (size_t i = 0; i < maps.size(); ++i) std::fputs(SummaryLine(maps[i], results[i], turned).c_str(), stdout);
        std::fputs(TotalLine(results, seconds).c_str(), stdout);
    }
    return FinishStdout(allConverted ? 0 : kFailureStatus);
}

// Ends the run by the stop signal `signal` itself, so that the caller sees
// why, before any map is touched.
[[noreturn]] void StopBySignal(int signal) {
    WriteError(Fill(_("mifrotate: stopped by signal %1"), {std::to_string(signal)}) + "\n");
    std::fflush(stdout);
    EndBySignal(signal);
}

// The value of --alpha, --sigma or --tolerance. Throws UsageError.
std::optional<double> FlagOptionValue(const std::optional<std::string>& text, char separator, const char* message) {
    if (!text) return std::nullopt;
    double value = 0;
    if (ScanFloat(CommandLineFloat(*text, separator), '.', value) != FloatScan::kOk) {
        throw UsageError{Fill(_(message), {*text})};
    }
    return value;
}

struct ControlPointRun {
    ControlPointList list;
    std::optional<HelmertEstimate> estimate;
    int stopSignal = 0;  // the signal that stopped the reading or the fit
    int status = 0;      // the exit status of a failure
};

// Reads the control points and fits the model as the options say. Prints
// a failure and gives its exit status.
ControlPointRun ReadAndFit(const Options& options, char separator) {
    ControlPointRun run;
    FlagOptions flags;
    ControlPointReading reading;
    const auto checkStop = [] {
        if (StopSignal() != 0) throw Cancelled();
    };
    try {
        reading.checkStop = checkStop;
        if (options.columns) {
            reading.columns = ParseColumnOrder(*options.columns);
            if (!reading.columns) {
                throw UsageError{Fill(_("--columns names the five columns name, X, Y, newX, newY once each in the "
                                        "order of the file, not '%1'"),
                                      {*options.columns})};
            }
        }
        flags.checkStop = checkStop;
        flags.tolerance = FlagOptionValue(options.tolerance, separator,
                                          N_("--tolerance needs a length of 0 or more, not '%1'"));
        flags.sigma = FlagOptionValue(options.sigma, separator, N_("--sigma needs a number above 0, not '%1'"));
        flags.alpha = FlagOptionValue(options.alpha, separator,
                                      N_("--alpha needs a number above 0 and below 0.5, not '%1'"))
                          .value_or(kDefaultAlpha);
        CheckFlagOptions(flags);
    } catch (const UsageError& error) {
        run.status = Usage(error.problem);
        return run;
    } catch (const ControlPointError& error) {
        run.status = Usage(ControlPointMessage(error));
        return run;
    }
    try {
        run.list = ReadControlPointList(*options.controlPoints, reading);
        const HelmertModel model = options.model == "similarity" ? HelmertModel::kSimilarity : HelmertModel::kRigid;
        run.estimate = EstimateHelmert(run.list.points, model, flags);
    } catch (const Cancelled&) {
        run.stopSignal = StopSignal();
    } catch (const ControlPointError& error) {
        WriteError("mifrotate: " + ControlPointMessage(error) + "\n");
        run.status = kFailureStatus;
    } catch (const Error& error) {
        // The file of the points that could not be read, and why.
        WriteError("mifrotate: " + InUserLanguage(error.what()) + "\n");
        run.status = kFailureStatus;
    }
    return run;
}

int Run(int argc, char** argv) {
    InitMessages(ExecutablePath(argv[0]));
    Options options;
    try {
        options = ParseCommandLine(argc, argv);
    } catch (const UsageError& error) {
        return Usage(error.problem);
    }
    if (options.help) {
        std::fputs(_(kHelp), stdout);
        return FinishStdout(0);
    }
    if (options.version) {
        std::fputs("mifrotate (helmert) " HELMERT_VERSION ", MIT License\n", stdout);
        return FinishStdout(0);
    }

    // Everything about the command line is checked before anything is read
    // or written.
    unsigned jobs = AvailableProcessors();
    ConversionOptions conversion;
    std::vector<MapJob> maps;
    std::vector<TreeProblem> treeProblems;
    // Each folder is read once in a run, by the plan and the maps alike.
    FolderListings listings;
    try {
        if (options.azimuth && (options.degrees || options.minutes || options.seconds)) {
            throw UsageError{_("--azimuth cannot be combined with --degrees, --minutes or --seconds")};
        }
        if (options.azimuth) {
            const auto colons = std::count(options.azimuth->begin(), options.azimuth->end(), ':');
            if (colons > 2) {
                throw UsageError{Fill(_("--azimuth takes D:M:S, D:M or decimal degrees, not '%1'"), {*options.azimuth})};
            }
        }
        if (options.controlPoints && (options.centreX || options.centreY || options.degrees || options.minutes ||
                                      options.seconds || options.azimuth || options.scale || options.shift ||
                                      options.inverse || options.clockwise)) {
            throw UsageError{_("--control-points cannot be combined with --centre-x, --centre-y, --degrees, "
                               "--minutes, --seconds, --azimuth, --clockwise, --scale, --shift or --inverse")};
        }
        if (!options.controlPoints && (options.model || options.tolerance || options.estimateOnly ||
                                       options.acceptFlagged || options.columns || options.alpha || options.sigma)) {
            throw UsageError{_("--model, --tolerance, --alpha, --sigma, --columns, --estimate-only and "
                               "--accept-flagged need --control-points")};
        }
        if (options.model && *options.model != "rigid" && *options.model != "similarity") {
            throw UsageError{Fill(_("--model takes rigid or similarity, not '%1'"), {*options.model})};
        }
        if (options.estimateOnly &&
            (!options.names.empty() || options.outputDir || options.suffix || options.settings)) {
            throw UsageError{_("--estimate-only converts no maps: give no names, --output-dir, --suffix or --settings")};
        }
        if (options.jobs) {
            jobs = ParseJobs(*options.jobs);
        } else if (UnderGnuParallel()) {
            // GNU parallel runs as many of us as it has processors.
            jobs = 1;
        }
        if (options.decimals) conversion.decimals = ParseDecimals(*options.decimals);
        if (options.recursive && !options.outputDir) throw UsageError{_("--recursive needs --output-dir")};
        if (options.json && options.jsonLines) throw UsageError{_("--json and --json-lines cannot be combined")};
        if (options.outputDir) {
            // A tree's output folder is made when missing.
            const FileStatus status = StatusOf(*options.outputDir);
            const bool found = status.Exists();
            if ((found || !options.recursive) && status.kind != FileStatus::Kind::kFolder) {
                throw UsageError{Fill(options.recursive ? _("--output-dir '%1' is not a folder")
                                                        : _("--output-dir '%1' is not an existing folder"),
                                      {*options.outputDir})};
            }
        }
        if (options.previewOnly && !options.preview) throw UsageError{_("--preview-only needs --preview FILE.svg")};
        // The picture must never take the place of a map, whatever the run.
        if (options.preview && IsMapExtension(Extension(*options.preview))) {
            throw UsageError{Fill(_("--preview '%1' names a map file; give the picture a name ending in .svg"),
                                  {*options.preview})};
        }
        // A name that is no MIF/MID name stops the run before the others are
        // checked, as it would read or write another file than the one named.
        for (const std::string& name : options.names) {
            if (options.recursive && StatusOf(name).kind == FileStatus::Kind::kFolder) continue;
            const bool output = !(options.outputDir || options.suffix) && options.names.size() == 2 &&
                                &name == &options.names[1];
            const std::string problem = MapNameProblem(name, output);
            if (!problem.empty()) throw RunFailure{problem};
        }
        const bool manyMaps = options.outputDir || options.suffix;
        if (options.previewOnly && !manyMaps && options.names.size() == 1) {
            // Nothing is written but the picture: the input alone will do.
            maps.push_back({options.names[0], ""});
        } else if (manyMaps) {
            if (options.names.empty()) throw UsageError{_("no INPUT given")};
            // Both files of a pair, as dir/* gives them, are one map.
            for (const std::string& input :
                 options.recursive ? std::vector<std::string>() : DistinctMaps(options.names, listings)) {
                maps.push_back(
                    {input, OutputNameFor(input, options.outputDir, options.suffix.value_or(""), listings)});
            }
            const std::string clash = FindOutputClash(maps, true, listings);
            if (!clash.empty()) throw UsageError{clash};
        } else if (options.names.size() == 2) {
            maps.push_back({options.names[0], options.names[1]});
        } else if (!(options.settings && options.names.empty()) && !options.estimateOnly) {
            throw UsageError{options.names.size() < 2 ? _("INPUT and OUTPUT are needed") : _("too many names")};
        }
        // A run must say about which point and by what it turns: turning
        // or scaling about (0, 0) by default moves a real map far away, and
        // neither an angle nor a scale nor a shift would only copy it. A
        // shift alone needs no centre; a scale or shift without an angle
        // turns by 0.
        const bool angle = options.azimuth || options.degrees || options.minutes || options.seconds;
        if (!options.settings && !options.controlPoints && !angle && !options.scale && !options.shift) {
            throw UsageError{_("no angle, scale or shift given: name an angle with --azimuth or --degrees, --minutes, "
                               "--seconds, or give --scale or --shift, or use --control-points or --settings")};
        }
        if (!options.settings && !options.controlPoints && !(options.centreX && options.centreY) &&
            (angle || options.scale)) {
            throw UsageError{_("no centre given: name it with -x and -y (--centre-x, --centre-y), or use --settings")};
        }
        if (options.preview && (maps.size() > 1 || options.recursive)) {
            throw UsageError{_("--preview draws one map; name a single INPUT")};
        }
        if (options.recursive) {
            // The whole tree is found before anything is written, so that
            // clashes are refused and the progress knows what is to come.
            TreeJobs tree = TreeMapJobs(options.names, *options.outputDir, options.suffix.value_or(""), listings);
            maps = std::move(tree.jobs);
            treeProblems = std::move(tree.problems);
            const std::string clash = FindOutputClash(maps, true, listings);
            if (!clash.empty()) throw UsageError{clash};
        }
    } catch (const UsageError& error) {
        return Usage(error.problem);
    } catch (const RunFailure& failure) {
        WriteError("mifrotate: " + failure.problem + "\n");
        return kFailureStatus;
    }

    const char separator = LocaleDecimalSeparator();
    FieldTexts fields{"", "", "0", "0", "0", "0", "0"};
    FieldSources sources{"--centre-x", "--centre-y", "--degrees", "--minutes", "--seconds"};
    std::optional<ScaleAndShift> extra;  // kept with the window's fields, or given
    std::vector<std::string> otherInputs;  // the settings and control-point files
    if (options.controlPoints) otherInputs.push_back(*options.controlPoints);
    if (options.settings) {
        const std::string path = options.settings->empty() ? WindowSettingsPath(argv[0]) : *options.settings;
        if (const std::string problem = ReadProblem(path); !problem.empty()) {
            return Usage(Fill(_("cannot read the settings file '%1': %2"), {path, problem}));
        }
        otherInputs.push_back(path);
        try {
            LoadSettings(path, fields, separator);
            extra = LoadScaleAndShift(path, separator);
        } catch (const Error& error) {
            WriteError("mifrotate: " + InUserLanguage(error.what()) + "\n");
            return kFailureStatus;
        }
        // Each value names its key ([section] key) when it comes from the file.
        sources = {path + " [中心座標値] Ｘ", path + " [中心座標値] Ｙ", path + " [方位角] 度", path + " [方位角] 分",
                   path + " [方位角] 秒"};
        if (maps.empty()) {
            maps.push_back({fields.inName, fields.outName});
            for (const std::string& problem : {MapNameProblem(fields.inName, false), MapNameProblem(fields.outName, true)}) {
                if (problem.empty()) continue;
                WriteError("mifrotate: " + path + ": " + problem + "\n");
                return kFailureStatus;
            }
        }
    }
    for (auto [option, field, source, name] :
         {std::tuple{&options.centreX, &fields.eX, &sources.x, "--centre-x"},
          std::tuple{&options.centreY, &fields.eY, &sources.y, "--centre-y"},
          std::tuple{&options.degrees, &fields.eDo, &sources.degrees, "--degrees"},
          std::tuple{&options.minutes, &fields.eFun, &sources.minutes, "--minutes"},
          std::tuple{&options.seconds, &fields.eByo, &sources.seconds, "--seconds"}}) {
        if (!*option) continue;
        *field = **option;
        *source = name;
    }

    // Nothing besides the maps may be written onto a file of the run: the
    // preview would replace it, the log would grow it.
    for (const auto& [option, path] : {std::pair{"--preview", options.preview}, std::pair{"--log", options.log}}) {
        if (!path) continue;
        const std::string clash = FindFileClash(maps, otherInputs, option, *path, listings);
        if (!clash.empty()) return Usage(clash);
    }
    if (options.preview && options.log) {
        const std::string clash = FindFileClash({}, {*options.preview}, "--log", *options.log, listings);
        if (!clash.empty()) return Usage(clash);
    }

    RunParameters record;
    std::vector<ControlPoint> controlPoints;
    ColumnLayout columns;
    std::optional<HelmertEstimate> estimate;
    if (options.controlPoints) {
        ControlPointRun run = ReadAndFit(options, separator);
        if (run.status != 0) return run.status;
        // A stop asked for while the points were read or fitted ends the run
        // here: the first Ctrl-C must not be lost.
        if (const int signal = run.stopSignal ? run.stopSignal : StopSignal()) StopBySignal(signal);
        controlPoints = std::move(run.list.points);
        columns = run.list.columns;
        estimate = std::move(run.estimate);
        conversion.transform = estimate->transform;
        const WindowParameters held = WindowParametersFromEstimate(*estimate);
        record.centreX = held.centreX;
        record.centreY = held.centreY;
        record.azimuthDegrees = held.azimuthDegrees;
        if (held.extra) record.extra = held.extra;
        // The report comes first, so that it stands even when a map fails.
        if (!options.json && !options.jsonLines && (!options.quiet || options.estimateOnly)) {
            std::fputs(HelmertReportText(*estimate, controlPoints, columns).c_str(), stdout);
        }
        const bool refused = estimate->AnyFlagged() && !options.acceptFlagged;
        if (options.estimateOnly || refused) {
            if (options.json) std::fputs(HelmertReportJson(*estimate, controlPoints, columns).c_str(), stdout);
            if (refused) {
                WriteError(Fill(options.estimateOnly
                                    ? _("mifrotate: %1: a control point is flagged (pass --accept-flagged to use "
                                        "the fit all the same)")
                                    : _("mifrotate: %1: a control point is flagged; no map was converted (pass "
                                        "--accept-flagged to use the fit all the same)"),
                                {*options.controlPoints}) +
                           "\n");
            }
            return FinishStdout(refused ? kFailureStatus : 0);
        }
    } else {
        RotationParameters parameters;
        try {
            ReadRotation(parameters, fields, sources, options.azimuth, separator);
            if (options.scale || options.shift) {
                if (!extra) extra = ScaleAndShift{};
                auto number = [&](const std::string& text) {
                    return Named(options.scale && &text == &*options.scale ? "--scale" : "--shift",
                                 [&] { return ParseFloat(CommandLineFloat(text, separator), '.'); });
                };
                if (options.scale) extra->scale = number(*options.scale);
                if (options.shift) {
                    extra->shiftP = number(options.shift->first);
                    extra->shiftQ = number(options.shift->second);
                }
            }
        } catch (const RunFailure& failure) {
            WriteError("mifrotate: " + failure.problem + "\n");
            return kFailureStatus;
        }
        if (options.scale && !(extra->scale > 0 && std::isfinite(extra->scale))) {
            return Usage(Fill(_("--scale needs a number above 0, not '%1'"), {*options.scale}));
        }
        // Minus zero degrees keep the window's rule, which adds the minutes
        // and seconds: say which angle that gives.
        const std::string seconds = CommandLineFloat(fields.eByo, separator);
        if (!options.azimuth && DegreesSignIsLost(fields.eDo, fields.eFun, seconds, '.')) {
            const std::string used = AzimuthDms(parameters.AzimuthDegrees);
            WriteError((parameters.AzimuthDegrees > 0
                            ? Fill(_("mifrotate: warning: %1: degrees of '%2' count as 0, so the minutes and seconds "
                                     "are added: the angle used is %3; for the negative angle give --azimuth -0:%4:%5"),
                                   {sources.degrees, fields.eDo, used, fields.eFun, seconds})
                            : Fill(_("mifrotate: warning: %1: degrees of '%2' count as 0, so the minutes and seconds "
                                     "are added: the angle used is %3"),
                                   {sources.degrees, fields.eDo, used})) +
                       "\n");
        }
        // The survey direction angle turns clockwise: the opposite angle.
        const double given = parameters.AzimuthDegrees;
        if (options.clockwise) SetAzimuth(parameters, -given);
        conversion.transform = ComposeTransform(parameters, extra, options.inverse);
        record.centreX = parameters.CentreX;
        record.centreY = parameters.CentreY;
        record.azimuthDegrees = options.inverse ? -given : given;
        record.inverse = options.inverse;
        record.extra = extra;
        record.clockwise = options.clockwise;
    }

    conversion.exactShapes = options.exactShapes || fields.exactShapes;
    // The preview comes first and alone: --preview-only neither converts nor
    // keeps a record. It draws the shapes as the conversion writes them.
    if (options.preview) {
        try {
            WritePreviewSvg(maps[0].input, *options.preview, conversion.transform, listings, conversion.exactShapes);
        } catch (const MapFileError& error) {
            const std::string place = error.line() > 0 ? error.file() + ":" + std::to_string(error.line()) : error.file();
            WriteError("mifrotate: " + place + ": " + InUserLanguage(error.what()) + "\n");
            return kFailureStatus;
        } catch (const Error& error) {
            const std::string folder = ParentFolder(*options.preview);
            WriteError((StatusOf(folder).kind != FileStatus::Kind::kFolder
                            ? Fill(_("mifrotate: --preview %1: the folder '%2' does not exist"), {*options.preview, folder})
                            : Fill(_("mifrotate: --preview %1: %2"), {*options.preview, InUserLanguage(error.what())})) +
                       "\n");
            return kFailureStatus;
        }
        if (options.previewOnly && StopSignal() == 0) return FinishStdout(0);
    }

    conversion.fitBounds = options.fitBounds || fields.fitBounds;
    record.exactShapes = conversion.exactShapes;
    record.fitBounds = conversion.fitBounds;
    if (options.decimals) record.decimals = conversion.decimals;
    const MapRun run{options, maps, treeProblems, conversion, record, jobs, estimate ? &*estimate : nullptr,
                     controlPoints, columns};
    return ConvertMaps(run, listings);
}

}  // namespace

int main(int argc, char** argv) {
    CatchStopSignals();
    IgnoreBrokenPipes();
    return Run(argc, argv);
}
