#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "map_set.h"
#include "program.h"
#include "settings_file.h"

class QLineEdit;

namespace Ui {
class MainForm;
}

namespace helmert {

class ControlPointDialog;
class MapSetRun;
class RunProgressDialog;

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

// The window's font: MS PGothic 9 pt where it exists, otherwise a Japanese
// Gothic font of the system (IPA P Gothic on Debian).
QFont WindowFont();

struct MainFormSetup {
    std::string settingsPath;  // the settings file of the seven fields
    QString applicationTitle;  // the title of failure messages
    bool batchRun = false;     // convert on the first activation, then close
    QString openedMap;         // when not empty, inName shows it instead of the stored name
    FileChooser chooseFile = ChooseFileInDialog;
    MapsChooser chooseMaps = ChooseMapsInDialog;  // the input's Browse
    MapConverter convert = ConvertMap;
    // Tells one warning of a batch run that converted; the batch run never
    // waits for the user, so it opens no box for them.
    std::function<void(const std::string& warning)> tellBatchWarning = [](const std::string& warning) {
        PrintBatchWarning(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), warning);
    };
};

// The program's one window. Creating it loads the seven fields from the
// settings file (a failure is shown at once and the fields keep what was
// loaded before it). Execute checks the seven fields, saves them, converts
// the map and closes the window; a field that fails is shown with its
// message and gets the keyboard focus, and nothing is saved. Close and the
// title bar's close box close it without saving. In a batch run the first
// activation converts with the loaded fields, without saving, and closes.
// A conversion runs on a worker thread; after half a second a progress
// dialog offers to cancel it, and the close box asks the same. Every failure
// is shown in a message box and leaves the window open with its fields; a
// run with warnings shows them before the window closes; a batch run tells
// them with tellBatchWarning and opens no box. The toggle
// Button5 shows a preview of the turn below the fields (the window grows
// downward), redrawn a moment after a field changes; the choice is kept in
// the settings file with the next Execute.
// "基準点…" opens the control-point dialog, whose fit fills the centre and
// azimuth, and, when it needs them, a scale and shift shown in one read-only
// line until "解除" clears them; Execute and the batch run apply them too.
// The dialog keeps its table while the program runs; closing the window
// with points neither saved nor applied asks first. The name fields and the
// preview take the width and height the window is given.
// Several maps chosen in the input's Browse, or maps and folders dropped on
// the window, make a set: the input field shows how many, the output field
// names a folder, and Execute converts them all side by side (one progress
// dialog for the set), writing the maps found in a folder under their paths
// relative to it. Clashing outputs are refused before anything is written;
// a map that fails leaves the others going, and the failures are listed at
// the end (the window then stays open). A set saves nothing: the settings
// file, and with it -M, keep the last single map. Editing the input field
// goes back to a single map.
class MainForm : public QWidget {
    Q_OBJECT

public:
    explicit MainForm(MainFormSetup setup, QWidget* parent = nullptr);
    ~MainForm() override;

    // The program's exit status: 1 after a failed or cancelled batch run that
    // no successful Execute followed, otherwise 0.
    int exitCode() const { return m_exitCode; }

    // Sets the smallest size that shows every visible control and moves the
    // window (or cuts it) so that it stands wholly on a screen. Runs when the
    // window is shown; call it again after the window has grown.
    void FitToScreen();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button6Click();
    void Button7Click();
    void Button5Click(bool shown);

private:
    enum class RunKind { kExecute, kBatch };

    void FormCreate();
    void FormActivate();
    void RunBatch();
    void StartRun(const FieldTexts& fields, RunKind kind);
    void ShowProgress();
    void UpdateProgress();
    void EndProgress();
    void RunFinished();
    bool Running() const { return m_run || m_setRun; }
    void HoldRun(bool held);
    void CancelRun();
    void SelectMaps(const QStringList& names);
    void ClearMapSet();
    void StartMapSet(const FieldTexts& fields);
    void MapSetFinished();
    void ShowFieldFailure(const FieldError& failure);
    // The input map as a file name: the first map of a set.
    QString InputMapName() const;
    void SetControlsEnabled(bool enabled);
    void ShowWarnings(const ConversionStats& stats, bool cancelledTooLate);
    FieldTexts Fields() const;
    void SetFields(const FieldTexts& fields);
    QLineEdit* FieldEdit(std::string FieldTexts::*field) const;
    void ShowFailure(const std::exception& failure);
    void ShowScaleAndShift();
    void ElideScaleAndShift();
    void SetToolTips();
    void StretchFields();
    // Shows `text` as FailureText gives it.
    void ShowFailure(const QString& text);
    QString ChooserStart(const QLineEdit* edit, const QString& lastName) const;
    void ShowPreview(bool shown);
    void UpdatePreview();

    std::unique_ptr<Ui::MainForm> m_ui;
    MainFormSetup m_setup;
    const char m_decimalSeparator;
    bool m_batchPending;
    int m_exitCode = 0;
    QString m_lastOpenName;
    QString m_lastSaveName;
    // The scale and shift of a fit that the centre and azimuth cannot hold,
    // kept in the settings file beside the fields and shown under the azimuth.
    std::optional<ScaleAndShift> m_extra;

    // The maps chosen together, when the input is a set.
    std::optional<MapSet> m_mapSet;
    // The conversion under way, if any: of one map, or of a set.
    std::unique_ptr<ConversionRun> m_run;
    std::unique_ptr<MapSetRun> m_setRun;
    RunKind m_runKind = RunKind::kExecute;
    bool m_closeAfterRun = false;
    QTimer m_progressDelay;
    QTimer m_progressTick;
    RunProgressDialog* m_progress = nullptr;
    QPointer<QWidget> m_focusBeforeRun;
    // During a batch run, stop signals cancel the run and then end the
    // program by that signal.
    std::unique_ptr<StopSignalsDuringRun> m_stopSignals;
    QTimer m_stopSignalPoll;
    int m_formHeight = 0;   // the height of the form without the preview
    int m_formWidth = 0;    // the width the form's controls are placed for
    std::vector<std::pair<QWidget*, QRect>> m_placed;  // each control's place at that width
    QTimer m_previewPause;  // the pause in typing before the preview redraws
    ControlPointDialog* m_pointDialog = nullptr;
    QString m_scaleAndShiftText;  // the line under the azimuth, before eliding
};

}  // namespace helmert
