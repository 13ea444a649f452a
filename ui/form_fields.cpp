/*
 * Moves the main window's field texts and check boxes to and from a FieldTexts value, finds the
 * edit that shows a given FieldTexts member, and fills the centre and azimuth from a fit.
 * ReadFields turns the number fields into ASCII before anything parses them. WriteFields and
 * ShowCentreAndAzimuth put each edit's cursor at 0, so a long value shows its start.
 * ShowOutputAsFolder switches the output field and its label between a file and a folder.
 */
#include "form_fields.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "program.h"
#include "transforms/helmert_estimation.h"
#include "ui_main_form.h"
#include "value_format.h"

namespace helmert {

FieldTexts ReadFields(const Ui::MainForm& ui) {
    // Only the five number fields pass through AsciiNumberText; the two names are taken exactly as
    // typed.
    const auto number = [](const QLineEdit* edit) { return AsciiNumberText(edit->text()).toStdString(); };
    return {ui.inName->text().toStdString(), ui.outName->text().toStdString(),
            number(ui.eX),                   number(ui.eY),
            number(ui.eDo),                  number(ui.eFun),
            number(ui.eByo),                 ui.cbExactShapes->isChecked(),
            ui.cbFitBounds->isChecked()};
}

void WriteFields(Ui::MainForm& ui, const FieldTexts& fields) {
    ui.inName->setText(QString::fromStdString(fields.inName));
    ui.outName->setText(QString::fromStdString(fields.outName));
    ui.eX->setText(QString::fromStdString(fields.eX));
    ui.eY->setText(QString::fromStdString(fields.eY));
    ui.eDo->setText(QString::fromStdString(fields.eDo));
    ui.eFun->setText(QString::fromStdString(fields.eFun));
    ui.eByo->setText(QString::fromStdString(fields.eByo));
    ui.cbExactShapes->setChecked(fields.exactShapes);
    ui.cbFitBounds->setChecked(fields.fitBounds);
    // A long number shows its start: its sign and leading digits.
    for (QLineEdit* edit : {ui.inName, ui.outName, ui.eX, ui.eY, ui.eDo, ui.eFun, ui.eByo}) {
        edit->setCursorPosition(0);
    }
}

QLineEdit* FieldEdit(const Ui::MainForm& ui, std::string FieldTexts::*field) {
    // The table pairs each of the seven string members with its edit; the two check boxes are bool
    // members and cannot be passed here.
    const std::pair<std::string FieldTexts::*, QLineEdit*> edits[] = {
        {&FieldTexts::inName, ui.inName}, {&FieldTexts::outName, ui.outName}, {&FieldTexts::eX, ui.eX},
        {&FieldTexts::eY, ui.eY},         {&FieldTexts::eDo, ui.eDo},         {&FieldTexts::eFun, ui.eFun},
        {&FieldTexts::eByo, ui.eByo}};
    // Member pointers are compared one by one, so a string member that is not in the table gives
    // null, and ShowFieldFailure then shows only the message.
    for (const auto& [member, edit] : edits) {
        if (member == field) return edit;
    }
    return nullptr;
}

void ShowCentreAndAzimuth(Ui::MainForm& ui, const WindowParameters& parameters, char decimalSeparator) {
    // ToDegreesMinutesSeconds splits the azimuth; degrees and minutes go through QString::number
    // without the locale separator, and only the centre and seconds use decimalSeparator.
    const DegreesMinutesSeconds angle = ToDegreesMinutesSeconds(parameters.azimuthDegrees);
    // The seconds in the general format keep every digit the fit needs.
    auto text = [decimalSeparator](double value) {
        return QString::fromStdString(FormatGeneral(value, decimalSeparator));
    };
    ui.eX->setText(text(parameters.centreX));
    ui.eY->setText(text(parameters.centreY));
    ui.eDo->setText(QString::number(angle.degrees));
    ui.eFun->setText(QString::number(angle.minutes));
    ui.eByo->setText(text(angle.seconds));
    for (QLineEdit* edit : {ui.eX, ui.eY, ui.eDo, ui.eFun, ui.eByo}) edit->setCursorPosition(0);
}

void ShowOutputAsFolder(Ui::MainForm& ui, bool folder) {
    // Back to a file: the placeholder and label return and whatever text is there is kept.
    if (!folder) {
        ui.outName->setPlaceholderText(QString());
        ui.Label2->setText(QStringLiteral("出力ファイル名："));
        return;
    }
    // The output of a set is a folder: a file name there would mislead.
    if (!QFileInfo(ui.outName->text().trimmed()).isDir()) ui.outName->clear();
    ui.outName->setPlaceholderText(QStringLiteral("出力先のフォルダー"));
    ui.Label2->setText(QStringLiteral("出力フォルダー："));
}

void SetToolTips(Ui::MainForm& ui) {
    const std::pair<QWidget*, const char*> tips[] = {
        {ui.inName, "回転する地図の .MIF（または .MID、拡張子なしの名前）"},
        {ui.outName, "書き出す地図の名前。.MIF と .MID の二つを書きます"},
        {ui.Button1, "設定を保存し、地図を変換して終了します"},
        {ui.Button2, "設定を保存せずに終了します"},
        {ui.Button3, "入力の地図を選びます"},
        {ui.Button4, "出力の名前を選びます"},
        {ui.eX, "回転の中心の X 座標（北向き、各組の 2 番目の数）"},
        {ui.eY, "回転の中心の Y 座標（東向き、各組の 1 番目の数）"},
        {ui.eDo, "方位角の度（整数）。正は反時計回り"},
        {ui.eFun, "方位角の分（整数）"},
        {ui.eByo, "方位角の秒（小数可）"},
        {ui.cbExactShapes, "矩形・楕円・円弧・文字も地図とともに回転します（矩形や楕円は多角形になります）"},
        {ui.cbFitBounds, "CoordSys の Bounds を回転後の座標が収まるように広げます"},
        {ui.Button5, "変換前と変換後の地図を下に表示します"},
        {ui.Button6, "基準点から中心と方位角を求めます"},
        {ui.Button7, "基準点から求めた縮尺と移動量を外します"},
    };
    // The tips are UTF-8 literals, read with fromUtf8 so their Japanese text comes through intact.
    for (const auto& [widget, tip] : tips) widget->setToolTip(QString::fromUtf8(tip));
}

}  // namespace helmert
