#include "main_form.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "number_syntax.h"
#include "preview_widget.h"
#include "program.h"
#include "ui_main_form.h"

namespace helmert {
namespace {

// The canvas the window grows by to show the preview.
constexpr int kPreviewHeight = 320;
// The pause in typing after which the preview follows the fields.
constexpr int kPreviewPauseMs = 300;

}  // namespace

std::optional<QString> ChooseFileInDialog(QWidget* parent, FileDialogKind kind, const QString& lastName) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(kind == FileDialogKind::kOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The user may name either file of a pair or only its base name, so the
    // open dialog accepts names that do not exist as they stand.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!lastName.isEmpty()) dialog.selectFile(lastName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return chosen;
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
    // The form's size is that of the client area; the frame comes around it.
    move(229, 122);
    m_formHeight = height();
    m_ui->Preview->hide();
    m_previewPause.setSingleShot(true);
    m_previewPause.setInterval(kPreviewPauseMs);
    connect(&m_previewPause, &QTimer::timeout, this, &MainForm::UpdatePreview);
    for (QLineEdit* field : {m_ui->inName, m_ui->eX, m_ui->eY, m_ui->eDo, m_ui->eFun, m_ui->eByo}) {
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (m_ui->Button5->isChecked()) m_previewPause.start();
        });
    }
    // A map no longer named is not read on.
    connect(m_ui->inName, &QLineEdit::textChanged, m_ui->Preview, &PreviewWidget::StopReading);
    connect(m_ui->Button1, &QPushButton::clicked, this, &MainForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &MainForm::Button2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, &MainForm::Button3Click);
    connect(m_ui->Button4, &QPushButton::clicked, this, &MainForm::Button4Click);
    connect(m_ui->Button5, &QPushButton::clicked, this, &MainForm::Button5Click);
    m_ui->inName->setFocus();
    FormCreate();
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

bool MainForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return handled;
}

void MainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_ui->Preview->setGeometry(0, m_formHeight, width(), std::max(0, height() - m_formHeight));
}

void MainForm::FormCreate() {
    FieldTexts fields = InitialFieldTexts();
    try {
        LoadSettings(m_setup.settingsPath, fields, m_decimalSeparator);
    } catch (const RefusedSettingsFile& failure) {
        // A batch run with the initial texts would convert the wrong files.
        if (m_batchPending) m_exitCode = 1;
        m_batchPending = false;
        SetFields(fields);
        ShowFailure(failure);
        return;
    } catch (const std::exception& failure) {
        SetFields(fields);
        ShowFailure(failure);
        return;
    }
    SetFields(fields);
}

void MainForm::FormActivate() {
    if (!m_batchPending) return;
    m_batchPending = false;
    // Leave the activation first: a failure opens a modal box, which should
    // not start inside the window system's activation of this window.
    QTimer::singleShot(0, this, &MainForm::RunBatch);
}

void MainForm::RunBatch() {
    std::vector<std::string> warnings;
    try {
        warnings = ConvertFields(Fields(), m_decimalSeparator);
    } catch (const std::exception& failure) {
        m_exitCode = 1;
        ShowFailure(failure);
        return;
    }
    ShowWarnings(warnings);
    close();
}

void MainForm::Button1Click() {
    std::vector<std::string> warnings;
    try {
        const FieldTexts fields = Fields();
        SaveSettings(m_setup.settingsPath, fields, m_decimalSeparator);
        warnings = ConvertFields(fields, m_decimalSeparator);
    } catch (const std::exception& failure) {
        ShowFailure(failure);
        return;
    }
    ShowWarnings(warnings);
    m_exitCode = 0;
    close();
}

void MainForm::Button2Click() { close(); }

void MainForm::Button3Click() {
    if (const auto chosen = m_setup.chooseFile(this, FileDialogKind::kOpen, m_lastOpenName)) {
        m_lastOpenName = *chosen;
        m_ui->inName->setText(*chosen);
    }
}

void MainForm::Button4Click() {
    if (const auto chosen = m_setup.chooseFile(this, FileDialogKind::kSave, m_lastSaveName)) {
        m_lastSaveName = *chosen;
        m_ui->outName->setText(*chosen);
    }
}

void MainForm::Button5Click(bool shown) {
    ShowPreview(shown);
    try {
        SavePreviewShown(m_setup.settingsPath, shown);
    } catch (const std::exception&) {
        // A view that cannot be remembered is no reason to interrupt the user.
    }
}

void MainForm::ShowPreview(bool shown) {
    m_ui->Preview->setVisible(shown);
    resize(width(), m_formHeight + (shown ? kPreviewHeight : 0));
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
    m_ui->Preview->SetMap(m_ui->inName->text());
    try {
        m_ui->Preview->SetTransform(TransformFromRotation(FieldParameters(fields, m_decimalSeparator)));
    } catch (const std::exception& failure) {
        m_ui->Preview->SetMessage(MessageWithFullStop(QString::fromStdString(failure.what())));
    }
}

FieldTexts MainForm::Fields() const {
    return {m_ui->inName->text().toStdString(), m_ui->outName->text().toStdString(),
            m_ui->eX->text().toStdString(),     m_ui->eY->text().toStdString(),
            m_ui->eDo->text().toStdString(),    m_ui->eFun->text().toStdString(),
            m_ui->eByo->text().toStdString()};
}

void MainForm::SetFields(const FieldTexts& fields) {
    m_ui->inName->setText(QString::fromStdString(fields.inName));
    m_ui->outName->setText(QString::fromStdString(fields.outName));
    m_ui->eX->setText(QString::fromStdString(fields.eX));
    m_ui->eY->setText(QString::fromStdString(fields.eY));
    m_ui->eDo->setText(QString::fromStdString(fields.eDo));
    m_ui->eFun->setText(QString::fromStdString(fields.eFun));
    m_ui->eByo->setText(QString::fromStdString(fields.eByo));
}

void MainForm::ShowFailure(const std::exception& failure) {
    // Before the window is shown (a failure while loading) the box stands alone.
    QMessageBox box(QMessageBox::Critical, m_setup.applicationTitle,
                    FailureText(failure), QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.exec();
}

void MainForm::ShowWarnings(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return;
    QStringList texts;
    for (const std::string& warning : warnings) texts << MessageWithFullStop(QString::fromStdString(warning));
    QMessageBox box(QMessageBox::Warning, m_setup.applicationTitle, texts.join(u'\n'), QMessageBox::Ok, this);
    box.exec();
}

}  // namespace helmert
