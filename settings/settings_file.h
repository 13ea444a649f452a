#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "ini_file.h"
#include "transforms/helmert_transform.h"

namespace helmert {

// The seven field texts of the main window, UTF-8, and its two check boxes.
struct FieldTexts {
    std::string inName, outName, eX, eY, eDo, eFun, eByo;
    bool exactShapes = false;  // cbExactShapes: turn shapes and labels with the map
    bool fitBounds = false;    // cbFitBounds: write Bounds that hold the turned map
};

// A field that cannot be stored, with the message of its failure.
class FieldError : public Error {
public:
    FieldError(const std::string& message, std::string FieldTexts::*field) : Error(message), m_field(field) {}
    // The failing member of FieldTexts.
    std::string FieldTexts::*Field() const { return m_field; }

private:
    std::string FieldTexts::*m_field;
};

// Fills `fields` from the settings file at `path`, in the order inName,
// outName, eX, eY, eDo, eFun, eByo, then the two check boxes. A missing
// file, key or value and a value that is no number give the empty text or 0
// (eByo " 0.00000"); numbers show in the general format, the seconds in the
// display form. A stored number is read with `decimalSeparator` or, failing
// that, with the other of full stop and comma, so a file written under
// another locale reads the same. A check box is on when its stored integer is
// not 0. Throws
// Error(kFloatOverflowMessage) on a stored float beyond the double range;
// the fields not yet reached then keep their texts. Throws
// RefusedSettingsFile, with every field as it was, for a file that is not a
// regular file, is over 1 MiB or is another user's link in a folder others
// may write.
void LoadSettings(const std::string& path, FieldTexts& fields, char decimalSeparator);

// Stores the seven fields: the file names in CP932, the numbers parsed
// strictly and stored normalised (general format, decimal integers); then the
// check boxes as 1 or 0. Every field is checked before anything is written:
// the first one, in the order above, that does not parse or names a file with
// a character the file cannot store throws FieldError with its message, and
// the file stays as it was. Throws Error "<full path> に書き込めません" when
// the file cannot be written. Each save replaces the file as a whole.
void SaveSettings(const std::string& path, const FieldTexts& fields, char decimalSeparator);

// Checks the seven fields as SaveSettings does, and writes nothing: throws
// FieldError for the first one that could not be stored.
void CheckFields(const FieldTexts& fields, char decimalSeparator);

// The scale and shift kept with the fields when a fit needs more than a turn
// about a point: the section ヘルマート変換 with the keys 縮尺 (scale), 移動量Ｙ
// (the shift of the first number) and 移動量Ｘ (of the second), numbers in the
// general format. Empty when the file, the section or all three values are
// missing or empty; a missing or empty shift reads as 0. A value that does not
// parse, is not finite, or is outside what a fit can give (a scale from 0.001
// to 1000, a shift within 10^8) throws Error "<path> [ヘルマート変換] <key>=<value>"
// followed by kUnusableStoredValueMessage: the run must not go on without it.
// The end of the message for a stored scale or shift that cannot be used.
extern const char* const kUnusableStoredValueMessage;

std::optional<ScaleAndShift> LoadScaleAndShift(const std::string& path, char decimalSeparator);

// Stores `extra`, or empties the three values when it is empty (a file
// without them is left as it is). Throws Error "<full path> に書き込めません".
void SaveScaleAndShift(const std::string& path, const std::optional<ScaleAndShift>& extra, char decimalSeparator);
// Whether the window shows its preview, from the section "プレビュー", key
// "表示" (Shift-JIS) of the settings file at `path`: "1" shows it; a missing
// file or value, or any other value, hides it.
bool LoadPreviewShown(const std::string& path);

// Stores whether the window shows its preview as "1" or "0", every other line
// of the file kept as it is. Throws Error "<full path> に書き込めません".
void SavePreviewShown(const std::string& path, bool shown);

// Where the settings file of the executable at `executablePath` lives: beside
// it, named after it with ".ini". When no such file exists and that folder is
// not writable, in the user's configuration folder instead:
// $XDG_CONFIG_HOME/helmert/<name>.ini, by default under ~/.config. A folder
// of installed programs (under /usr, or the folder the build installs its
// programs into) counts as not writable, also for root, so that a program run
// with sudo never leaves a file among the system's programs.
std::string SettingsFilePath(const std::string& executablePath);

// Whether `folder` (absolute) holds installed programs in the sense above.
bool IsInstalledProgramsFolder(const std::filesystem::path& folder);

}  // namespace helmert
