#pragma once

#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings_file.h"

namespace Ui {
class MainForm;
}

namespace helmert {

enum class FileDialogKind { kOpen, kSave };

// Asks the user for a file name in a dialog of `kind` over `parent`, starting
// with `lastName`. Returns the chosen file's full name, or nothing when the
// user cancels.
using FileChooser =
    std::function<std::optional<QString>(QWidget* parent, FileDialogKind kind, const QString& lastName)>;

// The platform's plain file dialog: no filter, no title or folder of its own,
// no check that the file exists, no question before overwriting. Confirming
// makes the chosen file's folder the current folder.
std::optional<QString> ChooseFileInDialog(QWidget* parent, FileDialogKind kind, const QString& lastName);

// The window's font: MS PGothic 9 pt where it exists, otherwise a Japanese
// Gothic font of the system (IPA P Gothic on Debian).
QFont WindowFont();

struct MainFormSetup {
    std::string settingsPath;  // the settings file of the seven fields
    QString applicationTitle;  // the title of failure messages
    bool batchRun = false;     // convert on the first activation, then close
    FileChooser chooseFile = ChooseFileInDialog;
};

// The program's one window. Creating it loads the seven fields from the
// settings file (a failure is shown at once and the fields keep what was
// loaded before it). Execute saves the fields, converts the map and closes the
// window; Close and the title bar's close box close it without saving. In a
// batch run the first activation converts with the loaded fields, without
// saving, and closes. Every failure is shown in a message box and leaves the
// window open with its fields. The toggle Button5 shows a preview of the turn
// below the fields (the window grows downward), redrawn a moment after a
// field changes; the choice is kept in the settings file.
class MainForm : public QWidget {
    Q_OBJECT

public:
    explicit MainForm(MainFormSetup setup, QWidget* parent = nullptr);
    ~MainForm() override;

    // The program's exit status: 1 after a failed batch run that no
    // successful Execute followed, otherwise 0.
    int exitCode() const { return m_exitCode; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click(bool shown);

private:
    void FormCreate();
    void FormActivate();
    void RunBatch();
    FieldTexts Fields() const;
    void SetFields(const FieldTexts& fields);
    void ShowFailure(const std::exception& failure);
    // Shows the warnings of a run that succeeded in one box, if there are any.
    void ShowWarnings(const std::vector<std::string>& warnings);
    void ShowPreview(bool shown);
    void UpdatePreview();

    std::unique_ptr<Ui::MainForm> m_ui;
    MainFormSetup m_setup;
    const char m_decimalSeparator;
    bool m_batchPending;
    int m_exitCode = 0;
    QString m_lastOpenName;
    QString m_lastSaveName;
    int m_formHeight = 0;   // the height of the form without the preview
    QTimer m_previewPause;  // the pause in typing before the preview redraws
};

}  // namespace helmert
