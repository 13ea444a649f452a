#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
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
#include "transforms/rotation.h"
#include "ui_test_support.h"

using namespace helmert;
using namespace helmert::test;

Q_DECLARE_METATYPE(helmert::TableColumnOrder)

namespace {

// Answers every question box shown while it lives with the button whose text
// starts with `answer`, and records the questions.
class QuestionAnswerer : public QObject {
public:
    explicit QuestionAnswerer(QString answer) : m_answer(std::move(answer)) { qApp->installEventFilter(this); }
    ~QuestionAnswerer() override { qApp->removeEventFilter(this); }
    QStringList asked;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(object);
        if (box == nullptr || event->type() != QEvent::Show) return false;
        asked << box->text();
        QMetaObject::invokeMethod(
            box,
            [this, box] {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text().startsWith(m_answer)) {
                        button->click();
                        return;
                    }
                }
                box->reject();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QString m_answer;
};

// Control points turned by 30 degrees about centre X 1000, centre Y 2000, in
// the table's order (name, X, Y, X', Y'); `blunder` moves one target X by 0.3.
QString TableOrderRows(int count, int blunder = -1) {
    RotationParameters turn;
    ReadParameters(turn, "1000", "2000", "30", "0", "0", '.');
    QString text;
    for (int i = 0; i < count; ++i) {
        const double p = 1500 + (i * 379) % 1000, q = 600 + (i * 613 + 97) % 1000;
        const auto [tp, tq] = RotatePoint(turn, p, q);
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
    for (int column = 0; column < kPointTextColumns; ++column) {
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    }
    return texts;
}

}  // namespace

class ControlPointDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(UseJapaneseQtTexts(*qApp)); }
    void readsColumnsByOrderOrHeader_data();
    void readsColumnsByOrderOrHeader();
    void pointFilesRoundTripInUtf8WithBomAndReadShiftJis();
    void pasteAsksToReplaceOrAppendAndTellsTheMapping();
    void tableKeysAndMenuWorkLikeASpreadsheet();
    void badCellsAndRepeatedNamesAreMarked();
    void unusedPointKeepsItsResidualOutsideTheFit();
    void applyWithAFlaggedPointAsks();
    void closingWithUnsavedPointsAsks();
    void fileDialogsOfferPointFilesBesideTheMap();
};

void ControlPointDialogTest::readsColumnsByOrderOrHeader_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TableColumnOrder>("order");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QStringList>("firstRow");  // 点名, 旧X, 旧Y, 新X, 新Y
    const QStringList k1 = {"K1", "10", "20", "30", "40"};
    QTest::newRow("table order, tabs") << "K1\t10\t20\t30\t40\n" << TableColumnOrder::kTable << false << k1;
    QTest::newRow("table order, commas, trailing empty cells")
        << "K1, 10 ,20,30,40,,\r\n" << TableColumnOrder::kTable << false << k1;
    QTest::newRow("table order, spaces") << "  K1   10 20  30 40" << TableColumnOrder::kTable << false << k1;
    QTest::newRow("command line order: Y before X") << "K1,20,10,40,30" << TableColumnOrder::kCommandLine << false << k1;
    QTest::newRow("Japanese header in another order")
        << "新Y\t旧Y\t点番号\t新X\t旧X\t備考\n40\t20\tK1\t30\t10\tx\n" << TableColumnOrder::kTable << true << k1;
    QTest::newRow("command line header, any case")
        << "Name,x,y,X',Y'\nK1,10,20,30,40\n" << TableColumnOrder::kCommandLine << true << k1;
    QTest::newRow("full-width header") << "点名,旧Ｘ,旧Ｙ,新Ｘ,新Ｙ\nK1,10,20,30,40\n" << TableColumnOrder::kCommandLine << true << k1;
    QTest::newRow("quoted name with a comma, comment skipped")
        << "# points\n\"K,1\",10,20,30,40\n" << TableColumnOrder::kTable << false
        << QStringList{"K,1", "10", "20", "30", "40"};
    QTest::newRow("bad cells are kept as typed")
        << "K1\tabc\t20\t\t40\n" << TableColumnOrder::kTable << false << QStringList{"K1", "abc", "20", "", "40"};
}

void ControlPointDialogTest::readsColumnsByOrderOrHeader() {
    QFETCH(QString, text);
    QFETCH(TableColumnOrder, order);
    QFETCH(bool, header);
    QFETCH(QStringList, firstRow);
    const PointTableText read = ReadPointTableText(text, order);
    QCOMPARE(read.header, header);
    QCOMPARE(read.rows.size(), 1);
    QCOMPARE(QStringList(read.rows[0].begin(), read.rows[0].end()), firstRow);
    QVERIFY2(read.mapping.startsWith(header ? QStringLiteral("列の対応（見出し行による）")
                                            : QStringLiteral("列の対応（見出し行なし）")),
             qPrintable(read.mapping));
}

void ControlPointDialogTest::pointFilesRoundTripInUtf8WithBomAndReadShiftJis() {
    const QList<PointCells> rows = {{"境界1", "-52200.375", "1500", "-52190.1", "1510"},
                                    {"K,2", "1", "2", "3", "4"}};
    const QByteArray bytes = EncodePointFile(PointTableCsv(rows));
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF点名,旧X,旧Y,新X,新Y\r\n"));
    QVERIFY(bytes.contains("\r\n\"K,2\",1,2,3,4\r\n"));
    const PointTableText back = ReadPointTableText(DecodePointFile(bytes), TableColumnOrder::kCommandLine);
    QVERIFY(back.header);
    QCOMPARE(back.rows, rows);
    // Without the mark, and in Shift-JIS as older spreadsheets save.
    QCOMPARE(DecodePointFile(bytes.mid(3)), DecodePointFile(bytes));
    QCOMPARE(DecodePointFile(ShiftJisText("点名,旧X\r\n境界1,1\r\n")), QStringLiteral("点名,旧X\r\n境界1,1\r\n"));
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
    QCOMPARE(RowTexts(points, 0), (QStringList{"K1", "697.000", "1500.000", RowTexts(points, 0)[3], RowTexts(points, 0)[4]}));
    QVERIFY(dialog.Estimate().has_value());
    QVERIFY(std::abs(dialog.Estimate()->rotationDegrees - 30) < 1e-6);
    {
        QuestionAnswerer answer(QStringLiteral("追加"));
        dialog.PasteText(QStringLiteral("K9\t1\t2\t3\t4\n"));
        QCOMPARE(answer.asked.size(), 1);
        QCOMPARE(points->rowCount(), 6);
        QCOMPARE(RowTexts(points, 5), (QStringList{"K9", "1", "2", "3", "4"}));
    }
    {
        QuestionAnswerer answer(QStringLiteral("キャンセル"));
        dialog.PasteText(QStringLiteral("K10\t1\t2\t3\t4\n"));
        QCOMPARE(points->rowCount(), 6);
    }
    {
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
    QTest::keyClick(points, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(points->rowCount(), 4);

    // Ctrl+C copies the selected block as a spreadsheet takes it.
    points->clearSelection();
    points->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
    QTest::keyClick(points, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("K2\t%1\nK3\t%2\n").arg(RowTexts(points, 1)[1], RowTexts(points, 2)[1]));

    // One copied cell pastes into the selected cell; Delete empties cells.
    QApplication::clipboard()->setText(QStringLiteral("P2"));
    points->clearSelection();
    points->setCurrentCell(1, 0);
    QTest::keyClick(points, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(points->item(1, 0)->text(), QStringLiteral("P2"));
    QCOMPARE(points->rowCount(), 4);
    points->clearSelection();
    points->setRangeSelected(QTableWidgetSelectionRange(3, 0, 3, 4), true);
    QTest::keyClick(points, Qt::Key_Delete);
    QCOMPARE(RowTexts(points, 3), (QStringList{"", "", "", "", ""}));
    QCOMPARE(dialog.findChild<QTableWidget*>("residuals")->rowCount(), 3);

    // The menu on the right button offers the same and the rows.
    QStringList actions;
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

    points->item(1, 2)->setText(QStringLiteral("1500,5"));
    QCOMPARE(summary->text(), QStringLiteral("行 2: '1500,5' は浮動小数点数ではありません"));
    QCOMPARE(points->item(1, 2)->toolTip(), QStringLiteral("'1500,5' は浮動小数点数ではありません"));
    QVERIFY(points->item(1, 2)->background().color() != points->item(1, 1)->background().color());
    QVERIFY(!apply->isEnabled());
    // Full-width digits as an input method types them are numbers.
    points->item(1, 2)->setText(QStringLiteral("１５００．５"));
    QVERIFY(apply->isEnabled());
    QCOMPARE(points->item(1, 2)->toolTip(), QString());

    points->item(3, 0)->setText(QStringLiteral("K1"));
    QCOMPARE(points->item(0, 0)->toolTip(), QStringLiteral("点名 K1 が重複しています"));
    QCOMPARE(points->item(3, 0)->toolTip(), QStringLiteral("点名 K1 が重複しています"));
    QVERIFY2(summary->text().contains(QStringLiteral("重複した点名 K1")), qPrintable(summary->text()));
}

void ControlPointDialogTest::unusedPointKeepsItsResidualOutsideTheFit() {
    ControlPointDialog dialog({});
    dialog.resize(680, 440);
    dialog.show();
    auto* points = dialog.findChild<QTableWidget*>("points");
    auto* residuals = dialog.findChild<QTableWidget*>("residuals");
    dialog.PasteText(TableOrderRows(12, 10));
    QCOMPARE(residuals->item(10, 7)->text(), QStringLiteral("要確認"));
    // The flagged row is brought into view.
    QTRY_VERIFY(points->viewport()->rect().contains(points->visualItemRect(points->item(10, 0))));
    QTRY_VERIFY2(residuals->viewport()->rect().intersects(residuals->visualItemRect(residuals->item(10, 0))),
                 qPrintable(QStringLiteral("%1 %2").arg(residuals->viewport()->height()).arg(residuals->visualItemRect(residuals->item(10, 0)).y())));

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
    dialog.PasteText(TableOrderRows(10, 6));
    QVERIFY(dialog.Estimate()->AnyFlagged());
    {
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
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(answer.asked.size(), 1);
        QVERIFY(dialog.isVisible());
    }
    {
        QuestionAnswerer answer(QStringLiteral("はい"));
        dialog.findChild<QPushButton*>("closeButton")->click();
        QVERIFY(!dialog.isVisible());
    }
    dialog.show();
    QCOMPARE(points->rowCount(), 4);
}

void ControlPointDialogTest::fileDialogsOfferPointFilesBesideTheMap() {
    QTemporaryDir dir;
    std::vector<std::pair<FileDialogKind, QString>> asked;
    std::optional<QString> answer;
    ControlPointDialog dialog([&](QWidget*, FileDialogKind kind, const QString& start) {
        asked.emplace_back(kind, start);
        return answer;
    });
    dialog.SetMapName(dir.filePath("town"));
    dialog.show();
    dialog.PasteText(TableOrderRows(4));
    answer = dir.filePath("points.csv");
    dialog.findChild<QPushButton*>("saveButton")->click();
    QCOMPARE(asked.at(0), std::make_pair(FileDialogKind::kSavePoints, dir.path()));
    QVERIFY(!dialog.HasUnsavedPoints());
    const QByteArray saved = ReadBytes(dir.filePath("points.csv"));
    QVERIFY(saved.startsWith("\xEF\xBB\xBF点名,旧X,旧Y,新X,新Y\r\nK1,697.000,1500.000,"));
    QVERIFY(PointFileFilters().front().contains(QStringLiteral("*.csv *.tsv *.txt")));

    // Read back, in place of the table.
    QuestionAnswerer replace(QStringLiteral("置き換え"));
    dialog.findChild<QTableWidget*>("points")->item(0, 0)->setText(QStringLiteral("changed"));
    dialog.findChild<QPushButton*>("openButton")->click();
    QCOMPARE(asked.at(1), std::make_pair(FileDialogKind::kOpenPoints, dir.filePath("points.csv")));
    QCOMPARE(dialog.findChild<QTableWidget*>("points")->item(0, 0)->text(), QStringLiteral("K1"));
    QVERIFY(!dialog.HasUnsavedPoints());
}

QTEST_MAIN(ControlPointDialogTest)
#include "control_point_dialog_test.moc"
