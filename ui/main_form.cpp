/*
 * The main window builds the form from the Designer UI, loads the saved fields with a
 * control-point fit's scale and shift, and hands each conversion to WindowRun, which reports its
 * exit status back. m_extra carries that scale and shift between the control-point dialog, the
 * line under the azimuth, saving, and every conversion or preview. m_input holds a single map or a
 * set, and a set goes through StartMapSet without being saved. For -M, m_batchPending stays true
 * until the window is first activated; that activation starts the batch run, and until then the
 * preview is not drawn.
 */
#include "main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "control_point_dialog.h"
#include "form_fields.h"
#include "map_input.h"
#include "platform/locale_numbers.h"
#include "preview_widget.h"
#include "program.h"
#include "transforms/helmert_transform.h"
#include "ui_main_form.h"
#include "window_run.h"

namespace helmert {
namespace {

// The pause in typing after which the preview follows the fields.
constexpr int kPreviewPauseMs = 300;

}  // namespace

MainForm::MainForm(MainFormSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::MainForm>()),
      m_setup(std::move(setup)),
      m_decimalSeparator(LocaleDecimalSeparator()),
      m_batchPending(m_setup.batchRun) {
    m_ui->setupUi(this);
    setFont(WindowFont());
    // setupUi and setFont must come first: FormLayout measures labels and buttons in this font and
    // records every control's place.
    m_layout = std::make_unique<FormLayout>(*this, *m_ui);
    m_run = std::make_unique<WindowRun>(*this, m_setup.applicationTitle, m_setup.convert, m_setup.tellBatchWarning);
    // The status is kept so that main can return it through exitCode once the event loop ends.
    connect(m_run.get(), &WindowRun::exitStatus, this, [this](int code) { m_exitCode = code; });
    SetToolTips(*m_ui);
    // The form's size is that of the client area; the frame comes around it.
    move(229, 122);
    m_ui->Preview->hide();
    m_previewPause.setSingleShot(true);
    m_previewPause.setInterval(kPreviewPauseMs);
    connect(&m_previewPause, &QTimer::timeout, this, &MainForm::UpdatePreview);
    // Typing in any of these fields restarts the one-shot timer, so the preview is redrawn once,
    // 300 ms after the last change, rather than on every keystroke.
    for (QLineEdit* field : {m_ui->inName, m_ui->eX, m_ui->eY, m_ui->eDo, m_ui->eFun, m_ui->eByo}) {
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (m_ui->Button5->isChecked()) m_previewPause.start();
        });
    }
    connect(m_ui->cbExactShapes, &QCheckBox::toggled, this, [this] {
        if (m_ui->Button5->isChecked()) UpdatePreview();
    });
    // A map no longer named is not read on.
    connect(m_ui->inName, &QLineEdit::textChanged, m_ui->Preview, &PreviewWidget::StopReading);
    connect(m_ui->Button1, &QPushButton::clicked, this, &MainForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &MainForm::Button2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, &MainForm::Button3Click);
    connect(m_ui->Button4, &QPushButton::clicked, this, &MainForm::Button4Click);
    connect(m_ui->Button6, &QPushButton::clicked, this, &MainForm::Button6Click);
    connect(m_ui->Button7, &QPushButton::clicked, this, &MainForm::Button7Click);
    connect(m_ui->Button5, &QPushButton::clicked, this, &MainForm::Button5Click);
    // Maps and folders dropped anywhere on the window are the input; the
    // fields take no drops of their own.
    setAcceptDrops(true);
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->setAcceptDrops(false);
    // textEdited fires only on edits by the user, so typing a name drops a selected set, while
    // setText from a chooser or a drop leaves it.
    connect(m_ui->inName, &QLineEdit::textEdited, this, [this] {
        m_input.ClearSet();
    });
    m_ui->inName->setFocus();
    // The settings are loaded before the opened map is written, so a map given on the command line
    // replaces the saved input name.
    FormCreate();
    if (!m_setup.openedMap.isEmpty()) m_ui->inName->setText(m_setup.openedMap);
    bool previewShown = false;
    try {
        previewShown = LoadPreviewShown(m_setup.settingsPath);
    } catch (const std::exception&) {
        // A settings file that is refused has been told of while loading.
    }
    m_ui->Button5->setChecked(previewShown);
    ShowPreview(previewShown);
}

MainForm::~MainForm() = default;

// The base handles the event first; each activation then lets FormActivate start a pending batch
// run.
bool MainForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return handled;
}

void MainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitToScreen();
}

void MainForm::FitToScreen() { m_layout->FitToScreen(); }

bool MainForm::Running() const { return m_run->Running(); }

// While a conversion runs, closing is refused and WindowRun is asked to stop; otherwise an open
// control-point dialog can refuse it if it holds points that were neither saved nor applied.
void MainForm::closeEvent(QCloseEvent* event) {
    if (!Running()) {
        if (m_pointDialog != nullptr &&
            !m_pointDialog->MayLoseUnsavedPoints(QStringLiteral("保存も適用もしていない基準点があります。終了しますか？"))) {
            event->ignore();
            return;
        }
        event->accept();
        return;
    }
    event->ignore();
    m_run->AskToStop();
}

void MainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_layout) m_layout->Resize();
}

void MainForm::FormCreate() {
    FieldTexts fields = InitialFieldTexts();
    // Both reads share one try, so if LoadSettings throws, the scale and shift are never read and
    // m_extra stays empty.
    try {
        LoadSettings(m_setup.settingsPath, fields, m_decimalSeparator);
        m_extra = LoadScaleAndShift(m_setup.settingsPath, m_decimalSeparator);
    } catch (const RefusedSettingsFile& failure) {
        // A batch run with the initial texts would convert the wrong files.
        if (m_batchPending) m_exitCode = 1;
        // A refused file cancels any pending batch run, and sets exit code 1 only when one was
        // pending.
        m_batchPending = false;
        WriteFields(*m_ui, fields);
        ShowFailure(failure);
        return;
    } catch (const std::exception& failure) {
        // Any other failure shows the fields as they stand after the failed load, and a pending
        // batch run still goes ahead with them.
        WriteFields(*m_ui, fields);
        ShowScaleAndShift();
        ShowFailure(failure);
        return;
    }
    WriteFields(*m_ui, fields);
    ShowScaleAndShift();
}

void MainForm::FormActivate() {
    if (!m_batchPending) return;
    m_batchPending = false;
    // Leave the activation first: a failure opens a modal box, which should
    // not start inside the window system's activation of this window.
    QTimer::singleShot(0, this, &MainForm::RunBatch);
}

void MainForm::RunBatch() {
    try {
        // The batch run converts the fields as shown and saves nothing; a failure to start it sets
        // exit code 1.
        const FieldTexts fields = ReadFields(*m_ui);
        m_run->Start(FieldOptions(fields, m_decimalSeparator, m_extra), fields.inName, fields.outName,
                     WindowRun::Kind::kBatch);
    } catch (const std::exception& failure) {
        m_exitCode = 1;
        ShowFailure(failure);
    }
}

void MainForm::Button1Click() {
    if (Running()) return;
    const FieldTexts fields = ReadFields(*m_ui);
    if (m_input.IsSet()) {
        StartMapSet(fields);
        return;
    }
    try {
        // Saving comes first, so a field that fails to parse stops the run before it starts, and
        // -M later reads these same settings.
        SaveSettings(m_setup.settingsPath, fields, m_decimalSeparator);
        SaveScaleAndShift(m_setup.settingsPath, m_extra, m_decimalSeparator);
        SavePreviewShown(m_setup.settingsPath, m_ui->Button5->isChecked());
    } catch (const FieldError& failure) {
        ShowFieldFailure(failure);
        return;
    } catch (const std::exception& failure) {
        ShowFailure(failure);
        return;
    }
    try {
        m_run->Start(FieldOptions(fields, m_decimalSeparator, m_extra), fields.inName, fields.outName,
                     WindowRun::Kind::kExecute);
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
}

void MainForm::ShowFieldFailure(const FieldError& failure) {
    ShowFailure(failure);
    // The failing field gets the focus with its text selected; a member with no edit leaves only
    // the message box.
    if (QLineEdit* edit = FieldEdit(*m_ui, failure.Field())) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

void MainForm::Button2Click() { close(); }

QString MainForm::ChooserStart(const QLineEdit* edit, const QString& lastName) const {
    const QString typed = edit->text().trimmed();
    // An empty field starts the chooser at the last chosen name; a typed name is made absolute
    // against the working directory.
    return typed.isEmpty() ? lastName : QFileInfo(typed).absoluteFilePath();
}

void MainForm::Button3Click() {
    if (Running()) return;
    const QString start = m_input.IsSet() ? m_input.MapName() : ChooserStart(m_ui->inName, m_lastOpenName);
    const std::optional<QStringList> chosen = m_setup.chooseMaps(this, start);
    if (!chosen || chosen->isEmpty()) return;
    m_lastOpenName = chosen->constFirst();
    // Several chosen maps become a set, and a single one becomes the single input.
    if (chosen->size() > 1) {
        SelectMaps(*chosen);
        return;
    }
    m_input.SelectMap(chosen->constFirst());
}

void MainForm::Button4Click() {
    if (Running()) return;
    // A set is written into a folder.
    const FileDialogKind kind = m_input.IsSet() ? FileDialogKind::kFolder : FileDialogKind::kSave;
    if (const auto chosen = m_setup.chooseFile(this, kind, ChooserStart(m_ui->outName, m_lastSaveName))) {
        m_lastSaveName = *chosen;
        m_ui->outName->setText(*chosen);
    }
}

void MainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!Running() && !LocalNames(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainForm::dropEvent(QDropEvent* event) {
    const QStringList names = LocalNames(event->mimeData());
    if (Running() || names.isEmpty()) return;
    event->acceptProposedAction();
    // One map dropped is what Browse would give; folders and several maps
    // are a set.
    if (names.size() == 1 && !QFileInfo(names.constFirst()).isDir()) {
        m_input.SelectMap(QFileInfo(names.constFirst()).absoluteFilePath());
        return;
    }
    SelectMaps(names);
}

void MainForm::SelectMaps(const QStringList& names) {
    try {
        if (!m_input.SelectSet(names)) ShowFailure(QStringLiteral("地図（.MIF）が見つかりません。"));
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
}

void MainForm::StartMapSet(const FieldTexts& fields) {
    // Only the numbers are checked: a set is saved nowhere, so that the
    // settings file, and -M with it, keep the last single map.
    FieldTexts numbers = fields;
    numbers.inName.clear();
    numbers.outName.clear();
    try {
        CheckFields(numbers, m_decimalSeparator);
    } catch (const FieldError& failure) {
        ShowFieldFailure(failure);
        return;
    }
    try {
        // A failure from FieldOptions, PlanSet or StartSet is shown, and nothing starts.
        const ConversionOptions parameters = FieldOptions(fields, m_decimalSeparator, m_extra);
        m_run->StartSet(parameters, m_input.PlanSet());
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
}

void MainForm::Button6Click() {
    // One table for the program's run: it comes back when the dialog reopens.
    if (m_pointDialog == nullptr) m_pointDialog = new ControlPointDialog(m_setup.chooseFile, this);
    m_pointDialog->SetMapName(m_input.MapName());
    // A cancelled dialog, or one accepted with no estimate, leaves the fields and m_extra
    // unchanged.
    if (m_pointDialog->exec() != QDialog::Accepted || !m_pointDialog->Estimate()) return;
    const WindowParameters parameters = WindowParametersFromEstimate(*m_pointDialog->Estimate());
    ShowCentreAndAzimuth(*m_ui, parameters, m_decimalSeparator);
    // The fit replaces the centre, the azimuth and m_extra together, so the line shown and the
    // next conversion use the same fit.
    m_extra = parameters.extra;
    ShowScaleAndShift();
}

void MainForm::Button7Click() {
    m_extra.reset();
    ShowScaleAndShift();
}

void MainForm::ShowScaleAndShift() { m_layout->ShowScaleAndShift(m_extra, m_decimalSeparator); }

void MainForm::Button5Click(bool shown) {
    // Remembered with the next Execute: Close leaves the settings file as it was.
    ShowPreview(shown);
}

void MainForm::ShowPreview(bool shown) {
    m_layout->ShowPreview(shown);
    if (shown) {
        UpdatePreview();
    } else {
        // Hiding stops the pending timer and any read in progress, so no pause or read keeps
        // working for a hidden preview.
        m_previewPause.stop();
        m_ui->Preview->StopReading();
    }
}

void MainForm::UpdatePreview() {
    // A batch run converts first; the preview follows if the window stays.
    if (!m_ui->Button5->isChecked() || m_batchPending) return;
    const FieldTexts fields = ReadFields(*m_ui);
    m_ui->Preview->SetMap(m_input.MapName());
    // The map and warning are set before the transform, so a field that fails to parse still shows
    // them, with the failure's text as the message.
    m_ui->Preview->SetWarning(NegativeZeroDegreesWarning(fields, m_decimalSeparator));
    try {
        m_ui->Preview->SetTransform(FieldOptions(fields, m_decimalSeparator, m_extra).transform, fields.exactShapes);
    } catch (const std::exception& failure) {
        m_ui->Preview->SetMessage(MessageWithFullStop(QString::fromStdString(failure.what())));
    }
}

void MainForm::ShowFailure(const std::exception& failure) { ShowFailure(FailureText(failure)); }

void MainForm::ShowFailure(const QString& message) { ShowFailureBox(*this, m_setup.applicationTitle, message); }

}  // namespace helmert
