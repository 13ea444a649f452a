/*
 * Drives ControlPointDialog through Qt Test as a user would: it pastes point lists, edits cells,
 * presses keys, clicks buttons and answers message boxes, then checks the points table, the
 * residuals table, the messages and the estimate. TableOrderRows builds rows turned exactly by 30
 * degrees, so every fit has a known result, and one target X can be pushed off by 0.3.
 * QuestionAnswerer answers modal questions from an application-wide event filter, so a click that
 * opens a box still returns. Several tests feed the same text to ParseControlPoints or
 * ReadControlPointFile to check that the reader agrees with the window.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "control_point_dialog.h"
#include "point_table_text.h"
#include "program.h"
#include "transforms/control_points.h"
#include "transforms/rotation.h"
#include "ui_test_support.h"

using namespace helmert;
using namespace helmert::test;

namespace {

// Answers every question box shown while it lives with the button whose text
// starts with `answer`, and records the questions.
class QuestionAnswerer : public QObject {
public:
    // Installing the filter on the application lets it see the events of every widget, including
    // boxes opened by a click. Removing it in the destructor limits the answers to the scope the
    // object lives in.
    explicit QuestionAnswerer(QString answer) : m_answer(std::move(answer)) { qApp->installEventFilter(this); }
    ~QuestionAnswerer() override { qApp->removeEventFilter(this); }
    // Texts of the boxes shown, in order, for tests that count or read the questions.
    QStringList asked;

protected:
    // Runs for every event of every object; only the Show event of a QMessageBox is acted on.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(object);
        if (box == nullptr || event->type() != QEvent::Show) return false;
        asked << box->text();
        // The click is queued rather than made now, because at Show time the box's modal loop may
        // not have begun. Queueing lets the loop start first and then be ended by the click.
        QMetaObject::invokeMethod(
            box,
            [this, box] {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text().startsWith(m_answer)) {
                        button->click();
                        return;
                    }
                }
                // If no button text starts with the answer, the box is rejected, so a test does
                // not wait on it.
                box->reject();
            },
            Qt::QueuedConnection);
        // Returning false lets the box still receive its Show event.
        return false;
    }

private:
    QString m_answer;
};

// Control points turned by 30 degrees about centre X 1000, centre Y 2000, in
// the table's order (name, X, Y, X', Y'); `blunder` moves one target X by 0.3.
QString TableOrderRows(int count, int blunder = -1) {
    // Fills turn from text fields with '.' as the decimal sign: centre X 1000, centre Y 2000,
    // angle 30, and two further fields of 0.
    RotationParameters turn;
    ReadParameters(turn, "1000", "2000", "30", "0", "0", '.');
    QString text;
    for (int i = 0; i < count; ++i) {
        // p and q are spread over 1500..2499 and 600..1599 by stepping with 379 and 613 modulo
        // 1000. For i = 0, p = 1500 and q = 697, which is why K1 reads 697 then 1500; for i = 1, p
        // = 1879 and q = 1310.
        const double p = 1500 + (i * 379) % 1000, q = 600 + (i * 613 + 97) % 1000;
        const auto [tp, tq] = RotatePoint(turn, p, q);
        // The source columns are written q then p and the target columns tq then tp. The blunder
        // adds 0.3 to one target X only, so once the other rows fit, that row alone keeps a
        // residual of that size.
        text += QStringLiteral("K%1\t%2\t%3\t%4\t%5\n")
                    .arg(i + 1)
                    .arg(q, 0, 'f', 3)
                    .arg(p, 0, 'f', 3)
                    .arg(tq + (i == blunder ? 0.3 : 0), 0, 'f', 6)
                    .arg(tp, 0, 'f', 6);
    }
    return text;
}

QStringList RowTexts(QTableWidget* table, int row) {
    QStringList texts;
    // A missing item reads as an empty string, so a cleared or never-filled cell compares as "".
    for (int column = 0; column < kPointTextColumns; ++column) {
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    }
    return texts;
}

}  // namespace

// Each private slot is one test, run in declaration order by QTEST_MAIN.
// readsColumnsByOrderOrHeader runs once for each row of its _data table.
class ControlPointDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The expected messages in every test are Japanese, so all of them depend on this succeeding
    // first.
    void initTestCase() { QVERIFY(UseJapaneseQtTexts(*qApp)); }
    void readsColumnsByOrderOrHeader_data();
    void readsColumnsByOrderOrHeader();
    void refusedListsAreNamedAndRepeatedNamesMarked();
    void pointFilesRoundTripInUtf8WithBomAndReadShiftJis();
    void pasteAsksToReplaceOrAppendAndTellsTheMapping();
    void tableKeysAndMenuWorkLikeASpreadsheet();
    void badCellsAndRepeatedNamesAreMarked();
    void unusedPointKeepsItsResidualOutsideTheFit();
    void applyWithAFlaggedPointAsks();
    void closingWithUnsavedPointsAsks();
    void fileDialogsOfferPointFilesBesideTheMap();
    void tenThousandPastedRowsAreTakenWhole();
    void everyControlHasATipAndEveryButtonAnAccessKey();
};

// Each row gives the pasted text, whether a header row decides the columns, the expected first
// table row and whether that row is ticked for use. Numbers are shown as they were read, so 2e1
// shows as 20 and 40.50 as 40.5; a line starting with #不使用 is a point that is kept but not used.
void ControlPointDialogTest::readsColumnsByOrderOrHeader_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QStringList>("firstRow");  // 点名, 旧X, 旧Y, 新X, 新Y
    QTest::addColumn<bool>("used");
    const QStringList k1 = {"K1", "10", "20", "30", "40"};
    QTest::newRow("table order, tabs") << "K1\t10\t20\t30\t40\n" << false << k1 << true;
    QTest::newRow("table order, commas, trailing empty cells") << "K1, 10 ,20,30,40,,\r\n" << false << k1 << true;
    QTest::newRow("table order, spaces") << "  K1   10 20  30 40" << false << k1 << true;
    QTest::newRow("digits as a double reads them") << "K1,10.000,2e1,+30,40.50\n" << false
                                                   << QStringList{"K1", "10", "20", "30", "40.5"} << true;
    QTest::newRow("Japanese header in another order")
        << "新Y\t旧Y\t点番号\t新X\t旧X\n40\t20\tK1\t30\t10\n" << true << k1 << true;
    QTest::newRow("command line header, any case") << "Name,x,y,X',Y'\nK1,10,20,30,40\n" << true << k1 << true;
    QTest::newRow("full-width header") << "点名,旧Ｘ,旧Ｙ,新Ｘ,新Ｙ\nK1,10,20,30,40\n" << true << k1 << true;
    QTest::newRow("quoted name with a comma, comment skipped")
        << "# points\n\"K,1\",10,20,30,40\n" << false << QStringList{"K,1", "10", "20", "30", "40"} << true;
    QTest::newRow("point left out of the fit") << "点名,旧X,旧Y,新X,新Y\n#不使用,K1,10,20,30,40\nK2,1,2,3,4\n"
                                               << true << k1 << false;
}

// The window reads a point list as the command line does: the same columns,
// the same numbers.
void ControlPointDialogTest::readsColumnsByOrderOrHeader() {
    QFETCH(QString, text);
    QFETCH(bool, header);
    QFETCH(QStringList, firstRow);
    QFETCH(bool, used);
    ControlPointDialog dialog({});
    dialog.PasteText(text);
    auto* points = dialog.findChild<QTableWidget*>("points");
    QCOMPARE(RowTexts(points, 0), firstRow);
    // The column at index kPointTextColumns, just after the text columns, holds the check box that
    // marks a point as used.
    QCOMPARE(points->item(0, kPointTextColumns)->checkState(), used ? Qt::Checked : Qt::Unchecked);
    // The message tells whether the columns came from a header row or from the fixed order.
    QVERIFY2(dialog.Message().contains(header ? QStringLiteral("列の対応（見出し行による）")
                                              : QStringLiteral("列の対応（見出し行なし）: 1 点名、2 旧X、3 旧Y、4 新X、5 新Y")),
             qPrintable(dialog.Message()));
    // The command line reads the same, without the points left out.
    const std::vector<ControlPoint> core = ParseControlPoints(text.toStdString(), "p");
    // The reader drops points that are left out, so in the last case its first point is K2 rather
    // than K1.
    QCOMPARE(QString::fromStdString(core.at(0).name), used ? firstRow[0] : QStringLiteral("K2"));
}

// A list the reader refuses is not pasted, and the message says which line
// is wrong; a name that stands twice is pasted and marked.
void ControlPointDialogTest::refusedListsAreNamedAndRepeatedNamesMarked() {
    ControlPointDialog dialog({});
    auto* points = dialog.findChild<QTableWidget*>("points");
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"K1\t10\t20\t30\t40\nK2\t1\t2\n", "貼り付けられません。クリップボード:2: 項目が足りません"},
        {"K1,10,20,30,40\nK2,1,2,3,4x\n", "貼り付けられません。クリップボード:2: '4x' は浮動小数点数ではありません"},
        {"点名,旧X,旧Y,新X,新Y,備考\nK1,1,2,3,4,x\n", "貼り付けられません。クリップボード:1: 見出し行 '点名,旧X,旧Y,新X,新Y,備考' の '備考'"},
    };
    // Each refused list leaves the table empty, and the message names the clipboard as the source
    // with the line of the fault: a short row, a non-number, or a header the reader does not know.
    for (const auto& c : refused) {
        dialog.PasteText(QString::fromUtf8(c.text));
        QVERIFY2(dialog.Message().startsWith(QString::fromUtf8(c.message)), qPrintable(dialog.Message()));
        QCOMPARE(points->rowCount(), 0);
    }
    // A repeated name is not refused: all three rows are pasted, and the later K1 carries a
    // tooltip naming the clash.
    dialog.PasteText(QStringLiteral("K1,1,2,3,4\nK2,5,6,7,8\nK1,9,10,11,12\n"));
    QCOMPARE(points->rowCount(), 3);
    QCOMPARE(points->item(2, 0)->toolTip(), QStringLiteral("点名 K1 が重複しています"));
}

// Saved files carry a header row in the table's order and the 使用 boxes,
// in UTF-8 with a byte-order mark; the command line reads the same points
// (without those left out); UTF-8 without the mark and Shift-JIS open too.
void ControlPointDialogTest::pointFilesRoundTripInUtf8WithBomAndReadShiftJis() {
    QTemporaryDir dir;
    std::optional<QString> answer;
    // The file dialog is replaced by a callback that returns answer, so setting answer before a
    // click chooses the file a button uses.
    ControlPointDialog dialog([&](QWidget*, FileDialogKind, const QString&) { return answer; });
    auto* points = dialog.findChild<QTableWidget*>("points");
    dialog.PasteText(QStringLiteral("境界1\t-52200.375\t1500\t-52190.1\t1510\nK,2\t1\t2\t3\t4\nK3\t5\t6\t7\t8\n"));
    // Unticking row index 1 and typing full-width digits checks three things on save: #不使用 is
    // written before that row, K,2 is quoted because of its comma, and ５．２５ is written as 5.25.
    points->item(1, kPointTextColumns)->setCheckState(Qt::Unchecked);
    points->item(2, 1)->setText(QStringLiteral("５．２５"));
    answer = dir.filePath("points.csv");
    dialog.findChild<QPushButton*>("saveButton")->click();
    const QByteArray saved = ReadBytes(*answer);
    QCOMPARE(saved, QByteArray("\xEF\xBB\xBF点名,旧X,旧Y,新X,新Y\n境界1,-52200.375,1500,-52190.1,1510\n"
                               "#不使用,\"K,2\",1,2,3,4\nK3,5.25,6,7,8\n"));
    // ReadControlPointFile skips the unused row, so two of the three rows remain, and the second
    // one is K3 with q 5.25.
    const std::vector<ControlPoint> mifrotate = ReadControlPointFile(answer->toStdString());
    QCOMPARE(mifrotate.size(), size_t(2));
    QCOMPARE(mifrotate[1].q, 5.25);

    // Each open below is answered 置き換え, so the file replaces the rows already in the table.
    QuestionAnswerer replace(QStringLiteral("置き換え"));
    const QList<std::pair<const char*, QByteArray>> files = {
        {"saved", saved},
        {"without the mark", saved.mid(3)},
        {"Shift-JIS", ShiftJisText("点名,旧X,旧Y,新X,新Y\r\n境界1,-52200.375,1500,-52190.1,1510\r\n#不使用,K2,1,2,3,4\r\n")},
    };
    for (const auto& [label, bytes] : files) {
        answer = dir.filePath(QStringLiteral("open.csv"));
        QVERIFY(WriteBytes(*answer, bytes));
        dialog.findChild<QPushButton*>("openButton")->click();
        // The label names which of the three encodings failed.
        QVERIFY2(points->rowCount() >= 2, label);
        QCOMPARE(RowTexts(points, 0), (QStringList{"境界1", "-52200.375", "1500", "-52190.1", "1510"}));
        QCOMPARE(points->item(1, kPointTextColumns)->checkState(), Qt::Unchecked);
        // A table that was just opened from a file counts as saved.
        QVERIFY(!dialog.HasUnsavedPoints());
    }

    // A table with a cell that does not read is not saved until it is mended.
    points->item(0, 2)->setText(QStringLiteral("x"));
    answer = dir.filePath(QStringLiteral("mended.csv"));
    // Earlier questions are cleared so the count holds only the box shown by this save.
    replace.asked.clear();
    dialog.findChild<QPushButton*>("saveButton")->click();
    // Save shows one box naming the row and the bad text. It writes no file and leaves the points
    // unsaved.
    QCOMPARE(replace.asked.size(), 1);
    QVERIFY2(replace.asked[0].contains(QStringLiteral("行 1: 'x' は浮動小数点数ではありません")), qPrintable(replace.asked[0]));
    QVERIFY(!QFile::exists(*answer));
    QVERIFY(dialog.HasUnsavedPoints());
}

void ControlPointDialogTest::pasteAsksToReplaceOrAppendAndTellsTheMapping() {
    ControlPointDialog dialog({});
    dialog.show();
    auto* points = dialog.findChild<QTableWidget*>("points");
    dialog.PasteText(TableOrderRows(5));
    QCOMPARE(points->rowCount(), 5);
    QCOMPARE(dialog.Message(),
             QStringLiteral("5 点を貼り付けました。列の対応（見出し行なし）: 1 点名、2 旧X、3 旧Y、4 新X、5 新Y"));
    // Survey names: 旧X holds the second number of the pair, 旧Y the first.
    QCOMPARE(RowTexts(points, 0), (QStringList{"K1", "697", "1500", RowTexts(points, 0)[3], RowTexts(points, 0)[4]}));
    // Five exact rows give a fit whose angle matches the 30 degrees used to build them.
    QVERIFY(dialog.Estimate().has_value());
    QVERIFY(std::abs(dialog.Estimate()->rotationDegrees - 30) < 1e-6);
    {
        // Answering 追加 appends, so the five rows stay and K9 becomes the sixth.
        QuestionAnswerer answer(QStringLiteral("追加"));
        dialog.PasteText(QStringLiteral("K9\t1\t2\t3\t4\n"));
        QCOMPARE(answer.asked.size(), 1);
        QCOMPARE(points->rowCount(), 6);
        QCOMPARE(RowTexts(points, 5), (QStringList{"K9", "1", "2", "3", "4"}));
    }
    {
        // Answering キャンセル leaves the table as it was.
        QuestionAnswerer answer(QStringLiteral("キャンセル"));
        dialog.PasteText(QStringLiteral("K10\t1\t2\t3\t4\n"));
        QCOMPARE(points->rowCount(), 6);
    }
    {
        // A header in another order still fills the table in its own order: 旧X 1 and 旧Y 2 land in
        // columns 1 and 2, ahead of 新X 3 and 新Y 4.
        QuestionAnswerer answer(QStringLiteral("置き換え"));
        dialog.PasteText(QStringLiteral("点名,新X,新Y,旧X,旧Y\nA,3,4,1,2\n"));
        QCOMPARE(points->rowCount(), 1);
        QCOMPARE(RowTexts(points, 0), (QStringList{"A", "1", "2", "3", "4"}));
        QVERIFY2(dialog.Message().contains(QStringLiteral("見出し行による")), qPrintable(dialog.Message()));
    }
}

void ControlPointDialogTest::tableKeysAndMenuWorkLikeASpreadsheet() {
    ControlPointDialog dialog({});
    dialog.show();
    auto* points = dialog.findChild<QTableWidget*>("points");
    QApplication::clipboard()->setText(TableOrderRows(4));
    points->setFocus();
    // Ctrl+V on the table, with whole rows on the clipboard, fills four rows.
    QTest::keyClick(points, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(points->rowCount(), 4);

    // Ctrl+C copies the selected block as a spreadsheet takes it.
    points->clearSelection();
    // The range covers row indices 1 to 2 and columns 0 to 1. It is copied as tab-separated cells,
    // one line per row, with each line ended by \n.
    points->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
    QTest::keyClick(points, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("K2\t%1\nK3\t%2\n").arg(RowTexts(points, 1)[1], RowTexts(points, 2)[1]));

    // A block of cells copied from a spreadsheet goes from the selected cell on.
    QApplication::clipboard()->setText(QStringLiteral("11\t12\r\n13\t14\r\n"));
    points->clearSelection();
    // With no selection, the current cell (row index 2, column 3) is where the block starts. The
    // two-by-two block fills the new X and Y of rows 2 and 3 without adding any rows.
    points->setCurrentCell(2, 3);
    QTest::keyClick(points, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(points->rowCount(), 4);
    QCOMPARE(RowTexts(points, 2).mid(3), (QStringList{"11", "12"}));
    QCOMPARE(RowTexts(points, 3).mid(3), (QStringList{"13", "14"}));
    // The residuals table still lists all four points after the block is pasted.
    QCOMPARE(dialog.findChild<QTableWidget*>("residuals")->item(3, 0)->text(), QStringLiteral("K4"));

    // One copied cell pastes into the selected cell; Delete empties cells.
    QApplication::clipboard()->setText(QStringLiteral("P2"));
    points->clearSelection();
    points->setCurrentCell(1, 0);
    QTest::keyClick(points, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(points->item(1, 0)->text(), QStringLiteral("P2"));
    QCOMPARE(points->rowCount(), 4);
    points->clearSelection();
    // Delete on the whole of row index 3 empties its five text cells. The residuals table then
    // drops to three rows, so an empty row is not fitted.
    points->setRangeSelected(QTableWidgetSelectionRange(3, 0, 3, 4), true);
    QTest::keyClick(points, Qt::Key_Delete);
    QCOMPARE(RowTexts(points, 3), (QStringList{"", "", "", "", ""}));
    QCOMPARE(dialog.findChild<QTableWidget*>("residuals")->rowCount(), 3);

    // The menu on the right button offers the same and the rows.
    QStringList actions;
    // findChild<QMenu*> finds the table's right-button menu. Separators are skipped so that only
    // the command texts, with their access keys, are compared.
    for (QAction* action : dialog.findChild<QMenu*>()->actions()) {
        if (!action->isSeparator()) actions << action->text();
    }
    QCOMPARE(actions, (QStringList{"コピー(&C)", "貼り付け(&P)", "消去(&E)", "行の挿入(&I)", "行の削除(&D)"}));
}

void ControlPointDialogTest::badCellsAndRepeatedNamesAreMarked() {
    ControlPointDialog dialog({});
    dialog.show();
    auto* points = dialog.findChild<QTableWidget*>("points");
    auto* summary = dialog.findChild<QLabel*>("summary");
    auto* apply = dialog.findChild<QPushButton*>("applyButton");
    dialog.PasteText(TableOrderRows(5));
    QVERIFY(apply->isEnabled());

    // A comma used as the decimal sign is not a number. The summary names row 2, the cell gets a
    // tooltip and a different background, and Apply stays disabled until the cell is mended.
    points->item(1, 2)->setText(QStringLiteral("1500,5"));
    QCOMPARE(summary->text(), QStringLiteral("行 2: '1500,5' は浮動小数点数ではありません"));
    QCOMPARE(points->item(1, 2)->toolTip(), QStringLiteral("'1500,5' は浮動小数点数ではありません"));
    QVERIFY(points->item(1, 2)->background().color() != points->item(1, 1)->background().color());
    QVERIFY(!apply->isEnabled());
    // Full-width digits as an input method types them are numbers.
    points->item(1, 2)->setText(QStringLiteral("１５００．５"));
    // Once the cell is mended, Apply is enabled again and the cell's tooltip is cleared.
    QVERIFY(apply->isEnabled());
    QCOMPARE(points->item(1, 2)->toolTip(), QString());

    // Renaming row index 3 to K1 marks both K1 cells, the first one included, and the summary.
    points->item(3, 0)->setText(QStringLiteral("K1"));
    QCOMPARE(points->item(0, 0)->toolTip(), QStringLiteral("点名 K1 が重複しています"));
    QCOMPARE(points->item(3, 0)->toolTip(), QStringLiteral("点名 K1 が重複しています"));
    QVERIFY2(summary->text().contains(QStringLiteral("重複した点名 K1")), qPrintable(summary->text()));
}

void ControlPointDialogTest::unusedPointKeepsItsResidualOutsideTheFit() {
    ControlPointDialog dialog({});
    // A fixed size gives the tables a known height for the view checks below.
    dialog.resize(680, 440);
    dialog.show();
    auto* points = dialog.findChild<QTableWidget*>("points");
    auto* residuals = dialog.findChild<QTableWidget*>("residuals");
    // Twelve points with the blunder at index 10. Column 7 of the residuals table holds the
    // status, which is 要確認 for a flagged point.
    dialog.PasteText(TableOrderRows(12, 10));
    QCOMPARE(residuals->item(10, 7)->text(), QStringLiteral("要確認"));
    // The flagged row is brought into view.
    QTRY_VERIFY(points->viewport()->rect().contains(points->visualItemRect(points->item(10, 0))));
    QTRY_VERIFY2(residuals->viewport()->rect().intersects(residuals->visualItemRect(residuals->item(10, 0))),
                 qPrintable(QStringLiteral("%1 %2").arg(residuals->viewport()->height()).arg(residuals->visualItemRect(residuals->item(10, 0)).y())));

    // Unticking keeps the row in the residuals table as 不使用 but fits without it, so eleven points
    // remain and none of them is flagged.
    points->item(10, kPointTextColumns)->setCheckState(Qt::Unchecked);
    QCOMPARE(residuals->rowCount(), 12);
    QCOMPARE(residuals->item(10, 7)->text(), QStringLiteral("不使用"));
    // The others fit exactly; the blunder keeps its 0.3 against them.
    QCOMPARE(residuals->item(10, 1)->text(), QStringLiteral("-0.3000"));
    QCOMPARE(residuals->item(0, 1)->text(), QStringLiteral("0.0000"));
    QCOMPARE(dialog.Estimate()->points.size(), size_t(11));
    QVERIFY(!dialog.Estimate()->AnyFlagged());
}

void ControlPointDialogTest::applyWithAFlaggedPointAsks() {
    ControlPointDialog dialog({});
    dialog.show();
    // Ten points with a blunder at index 6 give a flagged estimate.
    dialog.PasteText(TableOrderRows(10, 6));
    QVERIFY(dialog.Estimate()->AnyFlagged());
    {
        // Answering いいえ keeps the dialog open. The later はい closes it as Accepted, and its points
        // then count as no longer unsaved.
        QuestionAnswerer answer(QStringLiteral("いいえ"));
        dialog.findChild<QPushButton*>("applyButton")->click();
        QCOMPARE(answer.asked, QStringList{QStringLiteral("要確認の点を含めて適用しますか？")});
        QVERIFY(dialog.isVisible());
    }
    QuestionAnswerer answer(QStringLiteral("はい"));
    dialog.findChild<QPushButton*>("applyButton")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.HasUnsavedPoints());
}

void ControlPointDialogTest::closingWithUnsavedPointsAsks() {
    ControlPointDialog dialog({});
    dialog.show();
    // An empty table closes without a question.
    {
        QuestionAnswerer answer(QStringLiteral("いいえ"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(answer.asked.isEmpty());
        QVERIFY(!dialog.isVisible());
    }
    dialog.show();
    dialog.PasteText(TableOrderRows(4));
    auto* points = dialog.findChild<QTableWidget*>("points");
    {
        // Escape asks, and the table stays whatever the answer.
        QuestionAnswerer answer(QStringLiteral("いいえ"));
        // Only one question is asked, and answering いいえ keeps the dialog shown.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(answer.asked.size(), 1);
        QVERIFY(dialog.isVisible());
    }
    {
        QuestionAnswerer answer(QStringLiteral("はい"));
        dialog.findChild<QPushButton*>("closeButton")->click();
        QVERIFY(!dialog.isVisible());
    }
    // Closing hides the dialog without clearing it, so showing it again finds the four rows.
    dialog.show();
    QCOMPARE(points->rowCount(), 4);
}

void ControlPointDialogTest::fileDialogsOfferPointFilesBesideTheMap() {
    QTemporaryDir dir;
    std::vector<std::pair<FileDialogKind, QString>> asked;
    std::optional<QString> answer;
    // The callback records the kind of each file dialog and the path it starts at.
    ControlPointDialog dialog([&](QWidget*, FileDialogKind kind, const QString& start) {
        asked.emplace_back(kind, start);
        return answer;
    });
    // With a map name set, the save dialog starts in the map's folder, here dir.
    dialog.SetMapName(dir.filePath("town"));
    dialog.show();
    dialog.PasteText(TableOrderRows(4));
    answer = dir.filePath("points.csv");
    dialog.findChild<QPushButton*>("saveButton")->click();
    QCOMPARE(asked.at(0), std::make_pair(FileDialogKind::kSavePoints, dir.path()));
    QVERIFY(!dialog.HasUnsavedPoints());
    const QByteArray saved = ReadBytes(dir.filePath("points.csv"));
    QVERIFY(saved.startsWith("\xEF\xBB\xBF点名,旧X,旧Y,新X,新Y\nK1,697,1500,"));
    QVERIFY(PointFileFilters().front().contains(QStringLiteral("*.csv *.tsv *.txt")));

    // Read back, in place of the table.
    QuestionAnswerer replace(QStringLiteral("置き換え"));
    // Editing a cell makes the table unsaved. Opening the file replaces the table, so K1 returns
    // and nothing is left unsaved.
    dialog.findChild<QTableWidget*>("points")->item(0, 0)->setText(QStringLiteral("changed"));
    dialog.findChild<QPushButton*>("openButton")->click();
    // The open dialog starts at the file that was last saved.
    QCOMPARE(asked.at(1), std::make_pair(FileDialogKind::kOpenPoints, dir.filePath("points.csv")));
    QCOMPARE(dialog.findChild<QTableWidget*>("points")->item(0, 0)->text(), QStringLiteral("K1"));
    QVERIFY(!dialog.HasUnsavedPoints());
}

// A long list from a spreadsheet is read, fitted and shown whole; a cell
// edited in it refits the whole list. (Its speed is measured by hand, not
// here.)
void ControlPointDialogTest::tenThousandPastedRowsAreTakenWhole() {
    ControlPointDialog dialog({});
    dialog.show();
    dialog.PasteText(TableOrderRows(10000));
    auto* points = dialog.findChild<QTableWidget*>("points");
    auto* residuals = dialog.findChild<QTableWidget*>("residuals");
    QCOMPARE(points->rowCount(), 10000);
    QCOMPARE(residuals->rowCount(), 10000);
    QVERIFY(std::abs(dialog.Estimate()->rotationDegrees - 30) < 1e-6);
    // One bad cell empties the whole residuals table, because no fit is made while any cell fails
    // to read.
    points->item(9999, kTargetX)->setText(QStringLiteral("x"));
    QCOMPARE(residuals->rowCount(), 0);
    QCOMPARE(points->item(9999, kTargetX)->toolTip(), QStringLiteral("'x' は浮動小数点数ではありません"));
    // Unticking that row and then mending its cell refits 9999 points and lists the row as 不使用.
    points->item(9999, kPointTextColumns)->setCheckState(Qt::Unchecked);
    points->item(9999, kTargetX)->setText(QStringLiteral("0"));
    QCOMPARE(residuals->item(9999, 7)->text(), QStringLiteral("不使用"));
    QCOMPARE(dialog.Estimate()->points.size(), size_t(9999));
}

void ControlPointDialogTest::everyControlHasATipAndEveryButtonAnAccessKey() {
    ControlPointDialog dialog({});
    // Each button needs an & in its text, for a keyboard access key, and a non-empty tooltip.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        QVERIFY2(button->text().contains(u'&'), qPrintable(button->text()));
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->text()));
    }
    // The two tables and the model widget are found by object name, and each must carry a tooltip.
    for (const char* name : {"points", "residuals", "model"}) {
        QVERIFY2(!dialog.findChild<QWidget*>(name)->toolTip().isEmpty(), name);
    }
}

QTEST_MAIN(ControlPointDialogTest)
#include "control_point_dialog_test.moc"
