#pragma once

#include <filesystem>
#include <string>

#include "ini_file.h"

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
// the fields not yet reached then keep their texts. Throws
// RefusedSettingsFile, with every field as it was, for a file that is not a
// regular file, is over 1 MiB or is another user's link in a folder others
// may write.
void LoadSettings(const std::string& path, FieldTexts& fields, char decimalSeparator);

// Stores the seven fields in the same order: the file names in CP932, the
// numbers parsed strictly and stored normalised (general format, decimal
// integers). Throws Error with the number message, with "<full path> に書き込めません",
// or naming a file name field that holds a character the file cannot store;
// the values before the failing field are then written, the later ones keep
// their old values. Each save replaces the file as a whole.
void SaveSettings(const std::string& path, const FieldTexts& fields, char decimalSeparator);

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
