#include "main_form.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "control_point_dialog.h"
#include "helmert_transform.h"
#include "number_syntax.h"
#include "program.h"
#include "ui_main_form.h"
#include "value_format.h"

namespace helmert {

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
    connect(m_ui->Button1, &QPushButton::clicked, this, &MainForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &MainForm::Button2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, &MainForm::Button3Click);
    connect(m_ui->Button4, &QPushButton::clicked, this, &MainForm::Button4Click);
    connect(m_ui->Button6, &QPushButton::clicked, this, &MainForm::Button6Click);
    connect(m_ui->Button7, &QPushButton::clicked, this, &MainForm::Button7Click);
    m_ui->inName->setFocus();
    FormCreate();
}

MainForm::~MainForm() = default;

bool MainForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return handled;
}

void MainForm::FormCreate() {
    FieldTexts fields = InitialFieldTexts();
    try {
        LoadSettings(m_setup.settingsPath, fields, m_decimalSeparator);
        m_extra = LoadScaleAndShift(m_setup.settingsPath, m_decimalSeparator);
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
        ConvertFields(Fields(), m_decimalSeparator, m_extra);
    } catch (const std::exception& failure) {
        m_exitCode = 1;
        ShowFailure(failure);
        return;
    }
    close();
}

void MainForm::Button1Click() {
    try {
        const FieldTexts fields = Fields();
        SaveSettings(m_setup.settingsPath, fields, m_decimalSeparator);
        SaveScaleAndShift(m_setup.settingsPath, m_extra, m_decimalSeparator);
        ConvertFields(fields, m_decimalSeparator, m_extra);
    } catch (const std::exception& failure) {
        ShowFailure(failure);
        return;
    }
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

void MainForm::Button6Click() {
    ControlPointDialog dialog(m_setup.chooseFile, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.Estimate()) return;
    const WindowParameters parameters = WindowParametersFromEstimate(*dialog.Estimate());
    const DegreesMinutesSeconds angle = ToDegreesMinutesSeconds(parameters.azimuthDegrees);
    // The seconds in the general format keep every digit the fit needs.
    auto text = [this](double value) { return QString::fromStdString(FormatGeneral(value, m_decimalSeparator)); };
    m_ui->eX->setText(text(parameters.centreX));
    m_ui->eY->setText(text(parameters.centreY));
    m_ui->eDo->setText(QString::number(angle.degrees));
    m_ui->eFun->setText(QString::number(angle.minutes));
    m_ui->eByo->setText(text(angle.seconds));
    for (QLineEdit* edit : {m_ui->eX, m_ui->eY, m_ui->eByo}) edit->setCursorPosition(0);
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
    const QString format = QStringLiteral("縮尺 %1　移動量 Ｘ %2　Ｙ %3");
    m_ui->eHelmert->setText(
        format.arg(text(m_extra->scale, 7), text(m_extra->shiftQ, 3), text(m_extra->shiftP, 3)));
    m_ui->eHelmert->setToolTip(format.arg(full(m_extra->scale), full(m_extra->shiftQ), full(m_extra->shiftP)));
    m_ui->eHelmert->setCursorPosition(0);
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

}  // namespace helmert
