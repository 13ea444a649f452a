#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "file_dialogs.h"
#include "form_layout.h"
#include "map_input.h"
#include "program.h"
#include "settings_file.h"

class QLineEdit;

namespace Ui {
class MainForm;
}

namespace helmert {

class ControlPointDialog;
class WindowRun;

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
    void FormCreate();
    void FormActivate();
    void RunBatch();
    bool Running() const;
    void SelectMaps(const QStringList& names);
    void StartMapSet(const FieldTexts& fields);
    void ShowFieldFailure(const FieldError& failure);
    void ShowFailure(const std::exception& failure);
    void ShowScaleAndShift();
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
    MapInput m_input{*m_ui};  // one map, or a set of maps chosen together
    std::unique_ptr<FormLayout> m_layout;
    std::unique_ptr<WindowRun> m_run;  // the conversion, of one map or of a set
    QTimer m_previewPause;  // the pause in typing before the preview redraws
    ControlPointDialog* m_pointDialog = nullptr;
};

}  // namespace helmert
