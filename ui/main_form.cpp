#include "main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "control_point_dialog.h"
#include "map_set_report.h"
#include "map_set_run.h"
#include "numbers/number_syntax.h"
#include "platform/machine.h"
#include "preview_widget.h"
#include "program.h"
#include "rewrite/conversion_warnings.h"
#include "run_progress_dialog.h"
#include "transforms/helmert_transform.h"
#include "ui_main_form.h"
#include "value_format.h"
#include "window_placement.h"

namespace helmert {
namespace {

// The canvas the window grows by to show the preview, and the least it
// shrinks to on a small screen.
constexpr int kPreviewHeight = 320;
constexpr int kMinPreviewHeight = 120;
// The pause in typing after which the preview follows the fields.
constexpr int kPreviewPauseMs = 300;

// A run shorter than this shows no progress dialog.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressTickMs = 200;
// The form's margins right of and below its controls.
constexpr int kRightMargin = 13;
constexpr int kBottomMargin = 20;
// A window manager's frame, assumed until the real one is known.
const QMargins kAssumedFrame(8, 32, 8, 8);

// The open dialog of maps, which takes several files at once and, like a
// dialog of any name, one name that does not exist as it stands: a base
// name, or the pair's other spelling, which the conversion finds.
class MapOpenDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && !QFileInfo::exists(chosen.constFirst())) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

// Opens `dialog` at `startName` (its folder, with its name offered; a
// folder alone opens it). Returns the chosen names made absolute, or
// nothing; confirming makes the first one's folder the current folder.
std::optional<QStringList> RunFileDialog(QFileDialog& dialog, const QString& startName) {
    if (!startName.isEmpty() && QFileInfo(startName).isDir()) {
        dialog.setDirectory(startName);
    } else if (!startName.isEmpty()) {
        const QFileInfo start(startName);
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.absoluteFilePath());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QStringList chosen;
    for (const QString& name : dialog.selectedFiles()) chosen << QFileInfo(name).absoluteFilePath();
    QDir::setCurrent(QFileInfo(chosen.constFirst()).absolutePath());
    return chosen;
}

// The local files and folders of a drag, or none.
QStringList LocalNames(const QMimeData* data) {
    QStringList names;
    if (data == nullptr || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) names << url.toLocalFile();
    }
    return names;
}

}  // namespace

QStringList MapFileFilters() {
    return {QStringLiteral("MIF ファイル (*.mif *.MIF)"), QStringLiteral("すべてのファイル (*)")};
}

QStringList PointFileFilters() {
    return {QStringLiteral("基準点ファイル (*.csv *.tsv *.txt)"), QStringLiteral("すべてのファイル (*)")};
}

std::optional<QStringList> ChooseMapsInDialog(QWidget* parent, const QString& startName) {
    MapOpenDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(MapFileFilters());
    return RunFileDialog(dialog, startName);
}

std::optional<QString> ChooseFileInDialog(QWidget* parent, FileDialogKind kind, const QString& startName) {
    if (kind == FileDialogKind::kOpen) {
        const std::optional<QStringList> chosen = ChooseMapsInDialog(parent, startName);
        if (!chosen) return std::nullopt;
        return chosen->constFirst();
    }
    QFileDialog dialog(parent);
    if (kind == FileDialogKind::kFolder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        const std::optional<QStringList> chosen = RunFileDialog(dialog, startName);
        if (!chosen) return std::nullopt;
        return chosen->constFirst();
    }
    const bool open = kind == FileDialogKind::kOpenPoints;
    const bool points = kind == FileDialogKind::kOpenPoints || kind == FileDialogKind::kSavePoints;
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The user may name a file that is not there yet, or a map by the other
    // file of its pair.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(points ? PointFileFilters() : MapFileFilters());
    const std::optional<QStringList> chosen = RunFileDialog(dialog, startName);
    if (!chosen) return std::nullopt;
    return chosen->constFirst();
}

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                      QStringLiteral("TakaoPGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

MainForm::MainForm(MainFormSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::MainForm>()),
      m_setup(std::move(setup)),
      m_decimalSeparator(LocaleDecimalSeparator()),
      m_batchPending(m_setup.batchRun) {
    m_ui->setupUi(this);
    setFont(WindowFont());
    // Labels keep their place and grow to their text, whose size depends on
    // the font found.
    for (QLabel* label : findChildren<QLabel*>()) label->resize(label->size().expandedTo(label->sizeHint()));
    // A button too narrow for its caption and access key grows to the left,
    // its right edge kept.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const int wanted = button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) + 10;
        if (wanted > button->width()) button->setGeometry(button->geometry().adjusted(button->width() - wanted, 0, 0, 0));
    }
    SetToolTips();
    // The form's size is that of the client area; the frame comes around it.
    move(229, 122);
    m_formHeight = height();
    m_formWidth = width();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) m_placed.emplace_back(child, child->geometry());
    m_ui->Preview->hide();
    m_previewPause.setSingleShot(true);
    m_previewPause.setInterval(kPreviewPauseMs);
    connect(&m_previewPause, &QTimer::timeout, this, &MainForm::UpdatePreview);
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
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(kProgressDelayMs);
    connect(&m_progressDelay, &QTimer::timeout, this, &MainForm::ShowProgress);
    m_stopSignalPoll.setInterval(50);
    connect(&m_stopSignalPoll, &QTimer::timeout, this, [this] {
        if (m_run && StopSignalsDuringRun::Stopping()) m_run->Cancel();
    });
    m_progressTick.setInterval(kProgressTickMs);
    connect(&m_progressTick, &QTimer::timeout, this, &MainForm::UpdateProgress);
    connect(m_ui->Button5, &QPushButton::clicked, this, &MainForm::Button5Click);
    // Maps and folders dropped anywhere on the window are the input; the
    // fields take no drops of their own.
    setAcceptDrops(true);
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->setAcceptDrops(false);
    connect(m_ui->inName, &QLineEdit::textEdited, this, [this] {
        if (m_mapSet) ClearMapSet();
    });
    m_ui->inName->setFocus();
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

void MainForm::SetToolTips() {
    const std::pair<QWidget*, const char*> tips[] = {
        {m_ui->inName, "回転する地図の .MIF（または .MID、拡張子なしの名前）"},
        {m_ui->outName, "書き出す地図の名前。.MIF と .MID の二つを書きます"},
        {m_ui->Button1, "設定を保存し、地図を変換して終了します"},
        {m_ui->Button2, "設定を保存せずに終了します"},
        {m_ui->Button3, "入力の地図を選びます"},
        {m_ui->Button4, "出力の名前を選びます"},
        {m_ui->eX, "回転の中心の X 座標（北向き、各組の 2 番目の数）"},
        {m_ui->eY, "回転の中心の Y 座標（東向き、各組の 1 番目の数）"},
        {m_ui->eDo, "方位角の度（整数）。正は反時計回り"},
        {m_ui->eFun, "方位角の分（整数）"},
        {m_ui->eByo, "方位角の秒（小数可）"},
        {m_ui->cbExactShapes, "矩形・楕円・円弧・文字も地図とともに回転します（矩形や楕円は多角形になります）"},
        {m_ui->cbFitBounds, "CoordSys の Bounds を回転後の座標が収まるように広げます"},
        {m_ui->Button5, "変換前と変換後の地図を下に表示します"},
        {m_ui->Button6, "基準点から中心と方位角を求めます"},
        {m_ui->Button7, "基準点から求めた縮尺と移動量を外します"},
    };
    for (const auto& [widget, tip] : tips) widget->setToolTip(QString::fromUtf8(tip));
}

bool MainForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return handled;
}

void MainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitToScreen();
}

void MainForm::FitToScreen() {
    // The form's own controls; the preview below them adds its canvas.
    // as placed at the form's own width.
    QRect used;
    for (const auto& [child, placed] : m_placed) {
        if (!child->isWindow() && child != m_ui->Preview && !child->isHidden()) used |= placed;
    }
    const int formHeight = std::max(used.bottom() + 1, m_formHeight);
    setMinimumSize(QSize(used.right() + 1 + kRightMargin,
                         formHeight + (m_ui->Preview->isVisible() ? kMinPreviewHeight : 0)));

    KeepOnScreens(*this, kAssumedFrame);
}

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
    if (m_closeAfterRun) return;
    QMessageBox question(QMessageBox::Question, m_setup.applicationTitle,
                         QStringLiteral("変換を中止して終了しますか?"), QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    // The run does not put its outputs in place while the question is open.
    HoldRun(true);
    const bool stop = question.exec() == QMessageBox::Yes;
    if (!Running()) return;
    if (stop) {
        m_closeAfterRun = true;
        CancelRun();
    }
    HoldRun(false);
}

void MainForm::HoldRun(bool held) {
    if (m_run) held ? m_run->Hold() : m_run->Release();
    if (m_setRun) held ? m_setRun->Hold() : m_setRun->Release();
}

void MainForm::CancelRun() {
    if (m_run) m_run->Cancel();
    if (m_setRun) m_setRun->Cancel();
}

void MainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    StretchFields();
    m_ui->Preview->setGeometry(0, m_formHeight, width(), std::max(0, height() - m_formHeight));
    ElideScaleAndShift();
}

void MainForm::StretchFields() {
    // The name fields and the line under the azimuth take the width beyond
    // the form's own; the buttons at the right keep to the right edge.
    const int extra = std::max(0, width() - m_formWidth);
    for (const auto& [child, placed] : m_placed) {
        QRect geometry = placed;
        if (child == m_ui->inName || child == m_ui->outName || child == m_ui->eHelmert) {
            geometry.setWidth(geometry.width() + extra);
        } else if (child == m_ui->Button1 || child == m_ui->Button2 || child == m_ui->Button3 ||
                   child == m_ui->Button4 || child == m_ui->Button5 || child == m_ui->Button6 ||
                   child == m_ui->Button7) {
            geometry.translate(extra, 0);
        } else {
            continue;
        }
        child->setGeometry(geometry);
    }
}

void MainForm::FormCreate() {
    FieldTexts fields = InitialFieldTexts();
    try {
        LoadSettings(m_setup.settingsPath, fields, m_decimalSeparator);
        m_extra = LoadScaleAndShift(m_setup.settingsPath, m_decimalSeparator);
    } catch (const RefusedSettingsFile& failure) {
        // A batch run with the initial texts would convert the wrong files.
        if (m_batchPending) m_exitCode = 1;
        m_batchPending = false;
        SetFields(fields);
        ShowFailure(failure);
        return;
    } catch (const std::exception& failure) {
        SetFields(fields);
        ShowScaleAndShift();
        ShowFailure(failure);
        return;
    }
    SetFields(fields);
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
        m_stopSignals = std::make_unique<StopSignalsDuringRun>();
        m_stopSignalPoll.start();
        StartRun(Fields(), RunKind::kBatch);
    } catch (const std::exception& failure) {
        m_stopSignalPoll.stop();
        m_stopSignals.reset();
        m_exitCode = 1;
        ShowFailure(failure);
    }
}

void MainForm::Button1Click() {
    if (Running()) return;
    const FieldTexts fields = Fields();
    if (m_mapSet) {
        StartMapSet(fields);
        return;
    }
    try {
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
        StartRun(fields, RunKind::kExecute);
    } catch (const std::exception& failure) {
        ShowFailure(failure);
    }
}

void MainForm::ShowFieldFailure(const FieldError& failure) {
    ShowFailure(failure);
    if (QLineEdit* edit = FieldEdit(failure.Field())) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

void MainForm::StartRun(const FieldTexts& fields, RunKind kind) {
    const ConversionOptions parameters = FieldOptions(fields, m_decimalSeparator, m_extra);
    m_run = std::make_unique<ConversionRun>(m_setup.convert, parameters, fields.inName, fields.outName);
    m_runKind = kind;
    m_closeAfterRun = false;
    connect(m_run.get(), &ConversionRun::finished, this, &MainForm::RunFinished);
    m_progressDelay.start();
    m_run->Start();
}

void MainForm::ShowProgress() {
    if (!Running()) return;
    const QString mapName = m_run ? QFileInfo(QString::fromStdString(m_run->InputMif())).fileName()
                                  : QStringLiteral("%1 個の地図").arg(m_setRun->Jobs().size());
    m_progress = new RunProgressDialog(windowTitle(), mapName, this);
    connect(m_progress, &RunProgressDialog::cancelRequested, this, &MainForm::CancelRun);
    UpdateProgress();
    // The dialog is not modal, so that the window's close box still asks;
    // the window's own controls wait until the run has ended.
    m_focusBeforeRun = QApplication::focusWidget();
    SetControlsEnabled(false);
    m_progress->show();
    m_progress->activateWindow();
    m_progressTick.start();
}

void MainForm::UpdateProgress() {
    if (m_progress == nullptr) return;
    if (m_run) m_progress->ShowProgress(m_run->BytesRead(), m_run->TotalBytes(), m_run->Seconds());
    if (m_setRun) {
        m_progress->ShowProgress(m_setRun->BytesRead(), m_setRun->TotalBytes(), m_setRun->Seconds());
        m_progress->ShowMapsEnded(m_setRun->MapsEnded(), m_setRun->Jobs().size());
    }
}

void MainForm::EndProgress() {
    m_progressDelay.stop();
    m_progressTick.stop();
    if (m_progress == nullptr) return;
    m_progress->hide();
    m_progress->deleteLater();
    m_progress = nullptr;
    SetControlsEnabled(true);
    activateWindow();
    if (m_focusBeforeRun) m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
}

void MainForm::SetControlsEnabled(bool enabled) {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) child->setEnabled(enabled);
    }
}

void MainForm::RunFinished() {
    // The run's thread has ended; the run itself goes once this report is over.
    const ConversionRun::Outcome outcome = m_run->outcome();
    const bool cancelRequested = m_run->CancelRequested();
    const ConversionStats stats = m_run->Stats();
    const QString message = m_run->Message();
    m_run.release()->deleteLater();
    // A stop signal that came during a batch run ends the program here, with
    // the outputs as they were.
    m_stopSignalPoll.stop();
    m_stopSignals.reset();
    EndProgress();
    switch (outcome) {
    case ConversionRun::Outcome::kConverted:
        m_exitCode = 0;
        if (!m_closeAfterRun) ShowWarnings(stats, cancelRequested);
        close();
        return;
    case ConversionRun::Outcome::kFailed:
        if (m_runKind == RunKind::kBatch) m_exitCode = 1;
        if (!m_closeAfterRun) ShowFailure(message);
        break;
    case ConversionRun::Outcome::kCancelled:
    case ConversionRun::Outcome::kRunning:
        if (m_runKind == RunKind::kBatch) m_exitCode = 1;
        break;
    }
    if (m_closeAfterRun) close();
}

void MainForm::ShowWarnings(const ConversionStats& stats, bool cancelledTooLate) {
    std::vector<std::string> warnings = ConversionWarnings(stats);
    // The .MID is copied after the last progress report: a 中止 then comes
    // too late, and the user must know that the outputs were replaced.
    if (cancelledTooLate) warnings.insert(warnings.begin(), "中止する前に変換が終わり、出力ファイルは書き込まれました");
    if (m_runKind == RunKind::kBatch) {
        for (const std::string& warning : warnings) m_setup.tellBatchWarning(warning);
        return;
    }
    if (warnings.empty()) return;
    QMessageBox box(QMessageBox::Information, m_setup.applicationTitle, WarningReport(warnings, stats),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainForm::Button2Click() { close(); }

QString MainForm::ChooserStart(const QLineEdit* edit, const QString& lastName) const {
    const QString typed = edit->text().trimmed();
    return typed.isEmpty() ? lastName : QFileInfo(typed).absoluteFilePath();
}

void MainForm::Button3Click() {
    if (Running()) return;
    const QString start = m_mapSet ? InputMapName() : ChooserStart(m_ui->inName, m_lastOpenName);
    const std::optional<QStringList> chosen = m_setup.chooseMaps(this, start);
    if (!chosen || chosen->isEmpty()) return;
    m_lastOpenName = chosen->constFirst();
    if (chosen->size() > 1) {
        SelectMaps(*chosen);
        return;
    }
    ClearMapSet();
    m_ui->inName->setText(chosen->constFirst());
}

void MainForm::Button4Click() {
    if (Running()) return;
    // A set is written into a folder.
    const FileDialogKind kind = m_mapSet ? FileDialogKind::kFolder : FileDialogKind::kSave;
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
        ClearMapSet();
        m_ui->inName->setText(QFileInfo(names.constFirst()).absoluteFilePath());
        return;
    }
    SelectMaps(names);
}

void MainForm::SelectMaps(const QStringList& names) {
    MapSet set;
    try {
        set = FindMapSet(names);
    } catch (const std::exception& failure) {
        ShowFailure(failure);
        return;
    }
    if (set.mapCount == 0) {
        ShowFailure(QStringLiteral("地図（.MIF）が見つかりません。"));
        return;
    }
    m_mapSet = std::move(set);
    m_ui->inName->setText(MapSetText(*m_mapSet));
    m_ui->inName->setCursorPosition(0);
    // The output of a set is a folder: a file name there would mislead.
    if (!QFileInfo(m_ui->outName->text().trimmed()).isDir()) m_ui->outName->clear();
    m_ui->outName->setPlaceholderText(QStringLiteral("出力先のフォルダー"));
    m_ui->Label2->setText(QStringLiteral("出力フォルダー："));
}

void MainForm::ClearMapSet() {
    if (!m_mapSet) return;
    m_mapSet.reset();
    m_ui->outName->setPlaceholderText(QString());
    m_ui->Label2->setText(QStringLiteral("出力ファイル名："));
}

QString MainForm::InputMapName() const {
    if (!m_mapSet) return m_ui->inName->text();
    return QFile::decodeName(QByteArray::fromStdString(m_mapSet->firstMap));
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
        const ConversionOptions parameters = FieldOptions(fields, m_decimalSeparator, m_extra);
        const QString folder = m_ui->outName->text().trimmed();
        FolderListings listings;
        TreeJobs plan = PlanMapSet(
            *m_mapSet, folder.isEmpty() ? std::string() : QFile::encodeName(QFileInfo(folder).absoluteFilePath()).toStdString(),
            listings);
        m_setRun = std::make_unique<MapSetRun>(m_setup.convert, parameters, std::move(plan), AvailableProcessors());
    } catch (const std::exception& failure) {
        ShowFailure(failure);
        return;
    }
    m_runKind = RunKind::kExecute;
    m_closeAfterRun = false;
    connect(m_setRun.get(), &MapSetRun::finished, this, &MainForm::MapSetFinished);
    m_progressDelay.start();
    m_setRun->Start();
}

void MainForm::MapSetFinished() {
    // The run goes once this report is over.
    MapSetRun* run = m_setRun.release();
    run->deleteLater();
    EndProgress();
    if (m_closeAfterRun) {
        close();
        return;
    }
    const std::vector<MapSetReportRow> rows = MapSetReportRows(run->Jobs(), run->Results(), run->Problems());
    const bool failed = std::any_of(rows.begin(), rows.end(), [](const MapSetReportRow& row) { return row.failure; });
    const QString summary = MapSetSummary(run->Results(), run->Problems());
    const bool cancelled = run->CancelRequested();
    if (!rows.empty()) {
        MapSetReportDialog report(m_setup.applicationTitle, summary, rows, this);
        report.exec();
    } else if (cancelled) {
        QMessageBox box(QMessageBox::Information, m_setup.applicationTitle, summary, QMessageBox::Ok, this);
        box.exec();
    }
    // As after one map: the window closes once every map is converted.
    if (!failed && !cancelled) close();
}

void MainForm::Button6Click() {
    // One table for the program's run: it comes back when the dialog reopens.
    if (m_pointDialog == nullptr) m_pointDialog = new ControlPointDialog(m_setup.chooseFile, this);
    m_pointDialog->SetMapName(InputMapName());
    if (m_pointDialog->exec() != QDialog::Accepted || !m_pointDialog->Estimate()) return;
    const WindowParameters parameters = WindowParametersFromEstimate(*m_pointDialog->Estimate());
    const DegreesMinutesSeconds angle = ToDegreesMinutesSeconds(parameters.azimuthDegrees);
    // The seconds in the general format keep every digit the fit needs.
    auto text = [this](double value) { return QString::fromStdString(FormatGeneral(value, m_decimalSeparator)); };
    m_ui->eX->setText(text(parameters.centreX));
    m_ui->eY->setText(text(parameters.centreY));
    m_ui->eDo->setText(QString::number(angle.degrees));
    m_ui->eFun->setText(QString::number(angle.minutes));
    m_ui->eByo->setText(text(angle.seconds));
    for (QLineEdit* edit : {m_ui->eX, m_ui->eY, m_ui->eDo, m_ui->eFun, m_ui->eByo}) edit->setCursorPosition(0);
    m_extra = parameters.extra;
    ShowScaleAndShift();
}

void MainForm::Button7Click() {
    m_extra.reset();
    ShowScaleAndShift();
}

void MainForm::ShowScaleAndShift() {
    m_ui->eHelmert->setVisible(m_extra.has_value());
    m_ui->Button7->setVisible(m_extra.has_value());
    if (!m_extra) {
        m_ui->eHelmert->clear();
        return;
    }
    // The line shows the values to a tenth of a ppm and a millimetre; the
    // tip and the settings file hold every digit.
    auto text = [this](double value, int decimals) {
        QString shown = QString::number(value, 'f', decimals);
        if (m_decimalSeparator != '.') shown.replace(u'.', QChar::fromLatin1(m_decimalSeparator));
        return shown;
    };
    auto full = [this](double value) { return QString::fromStdString(FormatGeneral(value, m_decimalSeparator)); };
    // The shift of the centre, as the control-point dialog names it.
    const QString format = QStringLiteral("縮尺 %1　移動量（重心まわり） Ｘ %2　Ｙ %3");
    m_scaleAndShiftText = format.arg(text(m_extra->scale, 7), text(m_extra->shiftQ, 3), text(m_extra->shiftP, 3));
    m_ui->eHelmert->setToolTip(format.arg(full(m_extra->scale), full(m_extra->shiftQ), full(m_extra->shiftP)));
    ElideScaleAndShift();
}

void MainForm::ElideScaleAndShift() {
    if (!m_extra) return;
    // Never cut: a line too long for its room ends in "…", the tip holds all.
    const int room = m_ui->eHelmert->width() - 6;
    m_ui->eHelmert->setText(m_ui->eHelmert->fontMetrics().elidedText(m_scaleAndShiftText, Qt::ElideRight, room));
    m_ui->eHelmert->setCursorPosition(0);
}

void MainForm::Button5Click(bool shown) {
    // Remembered with the next Execute: Close leaves the settings file as it was.
    ShowPreview(shown);
}

void MainForm::ShowPreview(bool shown) {
    m_ui->Preview->setVisible(shown);
    // The minimum size follows the preview: the old one must not hold the
    // window at its grown height.
    setMinimumSize(0, 0);
    resize(width(), m_formHeight + (shown ? kPreviewHeight : 0));
    if (isVisible()) FitToScreen();
    if (shown) {
        UpdatePreview();
    } else {
        m_previewPause.stop();
        m_ui->Preview->StopReading();
    }
}

void MainForm::UpdatePreview() {
    // A batch run converts first; the preview follows if the window stays.
    if (!m_ui->Button5->isChecked() || m_batchPending) return;
    const FieldTexts fields = Fields();
    m_ui->Preview->SetMap(InputMapName());
    m_ui->Preview->SetWarning(NegativeZeroDegreesWarning(fields, m_decimalSeparator));
    try {
        m_ui->Preview->SetTransform(FieldOptions(fields, m_decimalSeparator, m_extra).transform, fields.exactShapes);
    } catch (const std::exception& failure) {
        m_ui->Preview->SetMessage(MessageWithFullStop(QString::fromStdString(failure.what())));
    }
}

FieldTexts MainForm::Fields() const {
    const auto number = [](const QLineEdit* edit) { return AsciiNumberText(edit->text()).toStdString(); };
    return {m_ui->inName->text().toStdString(), m_ui->outName->text().toStdString(),
            number(m_ui->eX),                   number(m_ui->eY),
            number(m_ui->eDo),                  number(m_ui->eFun),
            number(m_ui->eByo),                 m_ui->cbExactShapes->isChecked(),
            m_ui->cbFitBounds->isChecked()};
}

void MainForm::SetFields(const FieldTexts& fields) {
    m_ui->inName->setText(QString::fromStdString(fields.inName));
    m_ui->outName->setText(QString::fromStdString(fields.outName));
    m_ui->eX->setText(QString::fromStdString(fields.eX));
    m_ui->eY->setText(QString::fromStdString(fields.eY));
    m_ui->eDo->setText(QString::fromStdString(fields.eDo));
    m_ui->eFun->setText(QString::fromStdString(fields.eFun));
    m_ui->eByo->setText(QString::fromStdString(fields.eByo));
    m_ui->cbExactShapes->setChecked(fields.exactShapes);
    m_ui->cbFitBounds->setChecked(fields.fitBounds);
    // A long number shows its start: its sign and leading digits.
    for (QLineEdit* edit : {m_ui->inName, m_ui->outName, m_ui->eX, m_ui->eY, m_ui->eDo, m_ui->eFun, m_ui->eByo}) {
        edit->setCursorPosition(0);
    }
}

QLineEdit* MainForm::FieldEdit(std::string FieldTexts::*field) const {
    const std::pair<std::string FieldTexts::*, QLineEdit*> edits[] = {
        {&FieldTexts::inName, m_ui->inName}, {&FieldTexts::outName, m_ui->outName}, {&FieldTexts::eX, m_ui->eX},
        {&FieldTexts::eY, m_ui->eY},         {&FieldTexts::eDo, m_ui->eDo},         {&FieldTexts::eFun, m_ui->eFun},
        {&FieldTexts::eByo, m_ui->eByo}};
    for (const auto& [member, edit] : edits) {
        if (member == field) return edit;
    }
    return nullptr;
}

void MainForm::ShowFailure(const std::exception& failure) { ShowFailure(FailureText(failure)); }

void MainForm::ShowFailure(const QString& message) {
    // Before the window is shown (a failure while loading) the box stands alone.
    QMessageBox box(QMessageBox::Critical, m_setup.applicationTitle, message, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    // A file name is shown as it is, even one that looks like markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace helmert
