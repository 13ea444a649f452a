/*
 * Runs the control-point dialog: a PointTable filled by typing, pasting or reading a file, a
 * Helmert fit that Refit redoes on every table or model change, and a summary and ResidualTable
 * that show that fit. Paste and Open both parse through ReadPointList, ask AskPlacement whether to
 * replace or append when the table already holds points, then hand the list to SetPoints and
 * refit. m_changed marks points not yet saved or applied; reject asks before closing while it is
 * set. m_estimate is empty after any failed refit, which disables Apply and makes accept do
 * nothing.
 */
#include "control_point_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include "base/error.h"
#include "fit_report.h"
#include "form_layout.h"
#include "point_table.h"
#include "transforms/control_points.h"
#include "window_placement.h"

namespace helmert {
namespace {

// Point lists are read as the command line reads them; the table marks a
// name that stands twice and keeps the points left out of the fit.
ControlPointList ReadPointList(const QByteArray& bytes, const QString& source) {
    ControlPointReading reading;
    reading.repeatedNames = true;
    reading.unusedPoints = true;
    // The bytes are viewed through a string_view, so the parse reads the caller's buffer directly.
    // Parse failures come back as Error, which both callers catch and show.
    return ParseControlPointList(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                 source.toStdString(), reading);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // With auto-default off, a button does not become the dialog's default when it takes focus, so
    // Return pressed elsewhere does not click it.
    button->setAutoDefault(false);
    button->setToolTip(tip);
    return button;
}

}  // namespace

// The layout stacks the points table, message line, file buttons, summary, residual table and
// model/apply row. The closing Refit runs on an empty table, so the summary starts with the prompt
// for points and Apply starts disabled.
ControlPointDialog::ControlPointDialog(FileChooser chooseFile, QWidget* parent)
    : QDialog(parent), m_chooseFile(std::move(chooseFile)) {
    setObjectName(QStringLiteral("ControlPointDialog"));
    setWindowTitle(QStringLiteral("基準点"));
    setFont(WindowFont());
    resize(680, 560);

    m_points = new PointTable(this);
    m_residuals = new ResidualTable(this);
    QPushButton* paste = Button(this, "pasteButton", QStringLiteral("貼り付け(&P)"),
                                QStringLiteral("クリップボードの行を、列の順か見出し行の列名で読み込みます"));
    QPushButton* open = Button(this, "openButton", QStringLiteral("開く(&O)…"),
                               QStringLiteral("基準点ファイル（CSV、TSV、テキスト; UTF-8 か Shift-JIS）を読み込みます"));
    QPushButton* save = Button(this, "saveButton", QStringLiteral("保存(&S)…"),
                               QStringLiteral("表を見出し行付きの CSV（UTF-8、BOM 付き）に保存します"));
    QPushButton* add = Button(this, "addRowButton", QStringLiteral("行の挿入(&I)"),
                              QStringLiteral("選んだ行の前に空の行を挿入します"));
    QPushButton* remove = Button(this, "removeRowButton", QStringLiteral("行の削除(&D)"),
                                 QStringLiteral("選んだ行を削除します"));
    m_apply = Button(this, "applyButton", QStringLiteral("適用(&A)"),
                     QStringLiteral("当てはめた中心と方位角（と縮尺・移動量）を主画面に入れます"));
    QPushButton* close = Button(this, "closeButton", QStringLiteral("閉じる(&C)"),
                                QStringLiteral("表はそのまま残り、次に開いたときに戻ります"));

    m_model = new QComboBox(this);
    m_model->setObjectName(QStringLiteral("model"));
    m_model->addItem(QStringLiteral("剛体（回転と平行移動）"));
    m_model->addItem(QStringLiteral("相似（回転、縮尺と平行移動）"));
    m_model->setToolTip(QStringLiteral("当てはめる変換: 剛体は縮尺 1、相似は縮尺も求めます"));
    auto* modelLabel = new QLabel(QStringLiteral("モデル(&M)："), this);
    modelLabel->setBuddy(m_model);

    for (QLabel** label : {&m_message, &m_summary}) {
        *label = new QLabel(this);
        (*label)->setWordWrap(true);
        (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_message->setObjectName(QStringLiteral("message"));
    m_summary->setObjectName(QStringLiteral("summary"));
    // Five lines plus a small margin leave room for FitSummary's four or five lines, so the layout
    // does not jump as the fit changes.
    m_summary->setMinimumHeight(5 * m_summary->fontMetrics().lineSpacing() + 4);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* fileRow = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{paste, open, save, add, remove}) fileRow->addWidget(widget);
    fileRow->addStretch();
    // The model stands with the buttons that take the fit, so that the rows
    // stay narrow enough for a small screen at a large scale.
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(modelLabel);
    endRow->addWidget(m_model);
    endRow->addStretch();
    endRow->addWidget(m_apply);
    endRow->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    // The stretch factors give the points table three fifths and the residuals two fifths of the
    // spare height; the labels and button rows take none.
    layout->addWidget(m_points, 3);
    layout->addWidget(m_message, 0);
    layout->addLayout(fileRow);
    layout->addWidget(m_summary, 0);
    layout->addWidget(m_residuals, 2);
    layout->addLayout(endRow);

    connect(paste, &QPushButton::clicked, this, &ControlPointDialog::Paste);
    connect(open, &QPushButton::clicked, this, &ControlPointDialog::Open);
    connect(save, &QPushButton::clicked, this, &ControlPointDialog::Save);
    connect(add, &QPushButton::clicked, m_points, &PointTable::InsertRows);
    connect(remove, &QPushButton::clicked, m_points, &PointTable::RemoveRows);
    connect(m_points, &PointTable::pasteRequested, this, &ControlPointDialog::Paste);
    // Every edit counts as unsaved and refits at once, so the residuals follow each cell change.
    connect(m_points, &PointTable::pointsChanged, this, [this] {
        m_changed = true;
        Refit();
    });
    // Changing the model refits without marking the points changed; Refit reads index 1 as the
    // similarity model.
    connect(m_model, &QComboBox::currentIndexChanged, this, &ControlPointDialog::Refit);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    Refit();
}

void ControlPointDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    KeepOnScreens(*this, QMargins(8, 32, 8, 8));
}

// Both conditions are needed: an emptied table never asks, even after edits.
bool ControlPointDialog::HasUnsavedPoints() const { return m_changed && m_points->HasPoints(); }

bool ControlPointDialog::MayLoseUnsavedPoints(const QString& question) {
    if (!HasUnsavedPoints()) return true;
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                    isVisible() ? this : parentWidget());
    // No is the default, so pressing Return keeps the points.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString ControlPointDialog::Message() const { return m_message->text(); }

void ControlPointDialog::accept() {
    // accept can be reached while Apply is disabled, so it refuses when there is no valid fit.
    if (!m_estimate) return;
    if (m_estimate->AnyFlagged()) {
        QMessageBox box(QMessageBox::Question, windowTitle(), QStringLiteral("要確認の点を含めて適用しますか？"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) return;
    }
    // Applying counts as keeping the points, so closing afterwards does not ask.
    m_changed = false;
    QDialog::accept();
}

void ControlPointDialog::reject() {
    // Escape and the close box come here too; the table stays either way.
    if (!MayLoseUnsavedPoints(QStringLiteral("保存も適用もしていない基準点があります。閉じますか？\n"
                                             "（表は、このプログラムを終了するまで残ります）"))) {
        return;
    }
    QDialog::reject();
}

ControlPointDialog::Placement ControlPointDialog::AskPlacement() {
    // An empty table needs no question; the read points simply fill it.
    if (!m_points->HasPoints()) return Placement::kReplace;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    QStringLiteral("表には基準点があります。読み込む点で置き換えますか、後ろに追加しますか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    // Yes and No are relabelled as replace and append. Append is the default, so Return never
    // discards points; Escape or the close box give Cancel through the default branch.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("置き換え(&R)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("追加(&A)"));
    box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return Placement::kReplace;
    case QMessageBox::No: return Placement::kAppend;
    default: return Placement::kCancel;
    }
}

void ControlPointDialog::PasteText(const QString& text) {
    std::optional<ControlPointList> read;
    QString refusal;
    try {
        // The text is parsed first only to learn whether it is a single point. A failure is kept
        // in refusal and not shown yet, because the text may still go in as cells.
        read = ReadPointList(text.toUtf8(), QStringLiteral("クリップボード"));
    } catch (const Error& error) {
        refusal = QString::fromStdString(error.what());
    }
    // A block of cells goes where the user points; one line that reads as a
    // point is that point.
    const bool onePoint = read && read->points.size() == 1 && !text.trimmed().contains(u'\n');
    if (!onePoint && m_points->PasteCells(text)) {
        m_message->clear();
        return;
    }
    // The parse failure is reported only now, when the text went in neither as cells nor as a
    // list.
    if (!read) {
        m_message->setText(QStringLiteral("貼り付けられません。%1").arg(refusal));
        return;
    }
    const ControlPointList& list = *read;
    if (list.points.empty()) {
        m_message->setText(QStringLiteral("貼り付ける点がありません。"));
        return;
    }
    const Placement placement = AskPlacement();
    if (placement == Placement::kCancel) return;
    // Append keeps the existing rows and adds the new ones after them; replace clears the table
    // first.
    m_points->SetPoints(list.points, placement == Placement::kAppend);
    m_changed = true;
    m_message->setText(QStringLiteral("%1 点を貼り付けました。%2").arg(list.points.size()).arg(ColumnMappingText(list.columns)));
    Refit();
}

void ControlPointDialog::Paste() { PasteText(QApplication::clipboard()->text()); }

QString ControlPointDialog::ChooserStart() const {
    // The last file chosen for opening or saving wins. Otherwise the map's folder is used, and
    // otherwise an empty name, which leaves the file dialog at its default folder.
    if (!m_lastName.isEmpty()) return m_lastName;
    return m_mapName.trimmed().isEmpty() ? QString() : QFileInfo(m_mapName.trimmed()).absolutePath();
}

void ControlPointDialog::Open() {
    const std::optional<QString> chosen = m_chooseFile(this, FileDialogKind::kOpenPoints, ChooserStart());
    if (!chosen) return;
    // The name is recorded before the read, so the next dialog starts here even when this file
    // fails.
    m_lastName = *chosen;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowFailure(QStringLiteral("%1 を読めません").arg(*chosen));
        return;
    }
    ControlPointList list;
    try {
        list = ReadPointList(file.readAll(), *chosen);
    } catch (const Error& error) {
        ShowFailure(QString::fromStdString(error.what()));
        return;
    }
    if (list.points.empty()) {
        ShowFailure(QStringLiteral("%1 に基準点がありません").arg(*chosen));
        return;
    }
    const Placement placement = AskPlacement();
    if (placement == Placement::kCancel) return;
    m_points->SetPoints(list.points, placement == Placement::kAppend);
    // Points that replace the table match the file and count as saved. Appended points mix
    // sources, so they count as unsaved.
    m_changed = placement == Placement::kAppend;
    m_message->setText(QStringLiteral("%1 から %2 点を読みました。%3")
                           .arg(QFileInfo(*chosen).fileName())
                           .arg(list.points.size())
                           .arg(ColumnMappingText(list.columns)));
    Refit();
}

void ControlPointDialog::Save() {
    // Saving needs every cell readable; a problem stops it before any file dialog opens.
    const TableReading reading = m_points->Read();
    if (!reading.problem.isEmpty()) {
        ShowFailure(QStringLiteral("表に読めないセルがあります。直してから保存してください。\n%1").arg(reading.problem));
        return;
    }
    if (reading.points.empty()) {
        ShowFailure(QStringLiteral("保存する基準点がありません"));
        return;
    }
    const std::optional<QString> chosen = m_chooseFile(this, FileDialogKind::kSavePoints, ChooserStart());
    if (!chosen) return;
    m_lastName = *chosen;
    std::vector<ControlPoint> points;
    // Every row goes to FormatControlPoints, ticked or not; only the table row numbers are
    // dropped.
    for (const TablePoint& row : reading.points) points.push_back(row.point);
    const std::string text = FormatControlPoints(points);
    // Written beside the old file and moved into place, so a failure never
    // leaves half a file.
    QSaveFile file(*chosen);
    // A short write counts as failure. Because commit is then skipped, QSaveFile discards its
    // temporary file and the old file is left untouched.
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowFailure(*chosen + QStringLiteral(" に書き込めません"));
        return;
    }
    m_changed = false;
    m_message->setText(QStringLiteral("%1 に保存しました。").arg(QFileInfo(*chosen).fileName()));
}

void ControlPointDialog::Refit() {
    // The estimate is cleared first, so every failure path leaves none and neither accept nor
    // Estimate can use a stale fit.
    m_estimate.reset();
    const TableReading reading = m_points->Read();
    std::vector<ControlPoint> used;
    for (const TablePoint& row : reading.points) {
        // Only ticked rows enter the fit. reading.points still holds every row in table order,
        // which ResidualTable::Show walks alongside the estimate's per-point fits.
        if (row.point.used) used.push_back(row.point);
    }
    try {
        // An unreadable cell is thrown as an Error so that it goes through the same catch; its
        // text becomes the summary.
        if (!reading.problem.isEmpty()) throw Error(reading.problem.toStdString());
        if (reading.points.empty()) {
            throw Error("基準点を入力するか、貼り付けるか、ファイルから読んでください。");
        }
        // Any Error the estimate throws lands in the same catch as the table problems.
        m_estimate = EstimateHelmert(used, m_model->currentIndex() == 1 ? HelmertModel::kSimilarity
                                                                        : HelmertModel::kRigid);
    } catch (const Error& error) {
        m_summary->setText(QString::fromStdString(error.what()));
        m_residuals->setRowCount(0);
        m_apply->setEnabled(false);
        // Clearing this makes the next flagged point after a failure scroll into view again.
        m_firstFlagged.clear();
        return;
    }
    // The unused count is all rows minus ticked rows; for example, 7 rows with 5 ticked report 2.
    m_summary->setText(FitSummary(*m_estimate, reading.points.size() - used.size(), reading.repeated));
    const std::vector<int> flagged = m_residuals->Show(reading.points, *m_estimate);
    // Show returns residual-table rows, which equal indexes into reading.points because it fills
    // one row per point in order. Each point's .row then gives its row in the point table.
    for (int row : flagged) m_points->MarkFlagged(reading.points[static_cast<size_t>(row)].row);
    // A point newly flagged is brought into view in both tables.
    const QString firstFlagged = flagged.empty() ? QString() : m_residuals->item(flagged.front(), 0)->text();
    if (!flagged.empty() && firstFlagged != m_firstFlagged) {
        ScrollToFlagged(flagged.front(), reading.points[static_cast<size_t>(flagged.front())].row);
    }
    m_firstFlagged = firstFlagged;
    m_apply->setEnabled(true);
}

void ControlPointDialog::ScrollToFlagged(int residualRow, int tableRow) {
    // Once the tables have laid out their new rows.
    QTimer::singleShot(0, this, [this, residualRow, tableRow] {
        for (QTableWidget* table : {static_cast<QTableWidget*>(m_residuals), static_cast<QTableWidget*>(m_points)}) {
            table->doItemsLayout();
        }
        // The item checks cover rows removed before the call runs.
        if (QTableWidgetItem* item = m_residuals->item(residualRow, 0)) m_residuals->scrollToItem(item);
        if (QTableWidgetItem* item = m_points->item(tableRow, kPointName)) m_points->scrollToItem(item);
    });
}

void ControlPointDialog::ShowFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), message, QMessageBox::Ok, this);
    // Plain text makes file names or parser messages containing < or & show as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace helmert
