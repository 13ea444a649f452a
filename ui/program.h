#pragma once

#include <QCoreApplication>
#include <exception>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "files/mif_conversion.h"
#include "settings_file.h"
#include "transforms/rotation.h"

namespace helmert {

// The title of the program's message boxes, from the executable's path: its
// file name cut at the first dot, the first character upper-cased and the
// rest lower-cased ("/usr/bin/helmert" and "HELMERT.EXE" give "Helmert").
QString ApplicationTitle(const QString& executablePath);

// `message` as a message box shows it: a full stop is added unless the text is
// empty or ends in a character whose code is not above the full stop's (so a
// text ending in ')' or '.' gets none, one ending in Japanese gets one).
QString MessageWithFullStop(const QString& message);

// The text that reports `failure`: its message with a full stop, and for a
// failure in a map's text a second line naming the file and the line
// ("/maps/town.MIF の 12345 行目").
QString FailureText(const std::exception& failure);

// Installs Qt's own Japanese texts (dialog buttons, file dialogs) in `app`,
// from Qt's translations folder or the copy installed with the program.
// False when neither has them.
bool UseJapaneseQtTexts(QCoreApplication& app);

// True when the first argument after the program's name is exactly "-M".
// Give it the arguments as the program got them: Qt's own options (-style
// fusion) count as arguments, so "-style fusion -M" is no batch run.
bool IsBatchRun(const QStringList& arguments);

// The map named on the command line, as a file manager starts the program
// with `helmert FILE`: the first of `arguments` after the program's name (give
// them after Qt has taken out its own options), made absolute against the
// current folder. Empty when there is none or it is an option (starts with
// '-', as "-M" does).
QString MapNameFromArguments(const QStringList& arguments);

// The program's arguments as given, before Qt takes out its own options.
QStringList ArgumentsAsGiven(int argc, char** argv);

// A number field's text with the full-width forms an input method types
// (digits, signs, full stop, letters, the ideographic space, the minus sign
// U+2212) replaced by their ASCII forms: "－３５０００．５" reads "-35000.5".
QString AsciiNumberText(const QString& text);

// The warning for a degrees field of minus zero ("-0", "−０") with minutes or
// seconds, which are added all the same (the sign of -0 is lost), as
// DegreesSignIsLost tells; it names the angle used. Empty otherwise, and
// when a field does not parse (its own message speaks then).
QString NegativeZeroDegreesWarning(const FieldTexts& fields, char decimalSeparator);

// The texts of the seven fields before the settings are loaded.
FieldTexts InitialFieldTexts();

// The centre and azimuth of the five number fields. Throws Error with the
// number message of the first field that does not parse.
RotationParameters FieldParameters(const FieldTexts& fields, char decimalSeparator);

// The whole conversion the fields ask for: their turn, and the shapes and
// Bounds of the check boxes, on every processor. Throws as FieldParameters.
// `extra`, when given, adds the scale and shift of a control-point fit.
ConversionOptions FieldOptions(const FieldTexts& fields, char decimalSeparator,
                               const std::optional<ScaleAndShift>& extra = std::nullopt);

// Reads the centre and azimuth from the number fields and converts the map
// named by the two name fields, with the shapes and Bounds the check boxes
// ask for. Throws Error (or another std::exception on a system failure) with the message of the first failure; nothing is converted
// when a number does not parse. SIGINT, SIGTERM and SIGHUP during the run stop
// it at once: the outputs stay as they were, no temporary file is left, and
// the program then ends by that signal.
ConversionStats ConvertFields(const FieldTexts& fields, char decimalSeparator,
                              const std::optional<ScaleAndShift>& extra = std::nullopt);

// While it lives, SIGINT, SIGTERM and SIGHUP ask a run to stop (Stopping()
// turns true) instead of ending the program in the middle of writing; a
// signal the program ignores (as under nohup) stays ignored, and a second
// signal ends the program at once. When it goes, the program ends by the
// signal that came, if one did.
class StopSignalsDuringRun {
public:
    StopSignalsDuringRun();
    ~StopSignalsDuringRun();
    StopSignalsDuringRun(const StopSignalsDuringRun&) = delete;
    StopSignalsDuringRun& operator=(const StopSignalsDuringRun&) = delete;

    static bool Stopping();
};

// Writes each warning of a batch run to standard error as one line,
// "helmert: 警告: <warning>", `program` being the executable's file name.
void PrintBatchWarning(const QString& program, const std::string& warning);

// The text of the box that ends a run with warnings: the warnings, then the
// objects turned by kind and the pairs.
QString WarningReport(const std::vector<std::string>& warnings, const ConversionStats& stats);

}  // namespace helmert
