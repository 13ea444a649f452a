#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "helmert_transform.h"

namespace helmert {

// The seven field texts of the main window, UTF-8.
struct FieldTexts {
    std::string inName, outName, eX, eY, eDo, eFun, eByo;
};

// Fills `fields` from the settings file at `path`, in the order inName,
// outName, eX, eY, eDo, eFun, eByo. A missing file, key or value and a value
// that is no number give the empty text or 0 (eByo " 0.00000"); numbers show
// in the general format, the seconds in the display form. Throws
// Error(kFloatOverflowMessage) on a stored float beyond the double range;
// the fields not yet reached then keep their texts.
void LoadSettings(const std::string& path, FieldTexts& fields, char decimalSeparator);

// Stores the seven fields in the same order: the file names in CP932, the
// numbers parsed strictly and stored normalised (general format, decimal
// integers). Throws Error with the number message, with "<full path> に書き込めません",
// or naming a file name field that holds a character the file cannot store;
// the values before the failing field are then written, the later ones keep
// their old values. Each save replaces the file as a whole.
void SaveSettings(const std::string& path, const FieldTexts& fields, char decimalSeparator);

// The scale and shift kept with the fields when a fit needs more than a turn
// about a point: the section ヘルマート変換 with the keys 縮尺 (scale), 移動量Ｙ
// (the shift of the first number) and 移動量Ｘ (of the second), numbers in the
// general format. Empty when the file, the section or a readable scale above
// 0 is missing; a shift that is missing or no number reads as 0. Throws Error
// (kFloatOverflowMessage) on a stored number beyond the double range.
std::optional<ScaleAndShift> LoadScaleAndShift(const std::string& path, char decimalSeparator);

// Stores `extra`, or empties the three values when it is empty (a file
// without them is left as it is). Throws Error "<full path> に書き込めません".
void SaveScaleAndShift(const std::string& path, const std::optional<ScaleAndShift>& extra, char decimalSeparator);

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
