#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace helmert {

// The map's Browse dialogs, those of the control-point files, and the output
// folder of a set of maps.
enum class FileDialogKind { kOpen, kSave, kOpenPoints, kSavePoints, kFolder };

// Asks the user for a file name in a dialog of `kind` over `parent`, starting
// at `startName` (its folder, with its name offered; a folder alone opens
// it). Returns the chosen
// file's full name, or nothing when the user cancels.
using FileChooser =
    std::function<std::optional<QString>(QWidget* parent, FileDialogKind kind, const QString& startName)>;

// The file names the Browse dialogs offer first: "MIF ファイル (*.mif *.MIF)",
// then "すべてのファイル (*)".
QStringList MapFileFilters();
// The file names the control-point dialogs offer first: "基準点ファイル
// (*.csv *.tsv *.txt)", then "すべてのファイル (*)".
QStringList PointFileFilters();

// Asks the user for the input maps, starting at `startName` as FileChooser
// does. Returns the chosen files' full names, or nothing when the user cancels.
using MapsChooser = std::function<std::optional<QStringList>(QWidget* parent, const QString& startName)>;

// The platform's open dialog of maps: several files at once, or one name
// that need not exist as it stands (a base name), as ChooseFileInDialog
// gives it for kOpen.
std::optional<QStringList> ChooseMapsInDialog(QWidget* parent, const QString& startName);

// The platform's file dialog with MapFileFilters (PointFileFilters for the
// point files), no title of its own, no
// check that the file exists, no question before overwriting. Confirming
// makes the chosen file's folder the current folder.
std::optional<QString> ChooseFileInDialog(QWidget* parent, FileDialogKind kind, const QString& startName);

}  // namespace helmert
