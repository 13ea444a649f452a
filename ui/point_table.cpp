/*
 * Implements a spreadsheet-like table of control points: the first kPointTextColumns columns hold
 * text and one last column holds a checkable 使用 item. User edits reach listeners through
 * pointsChanged, which forwards cellChanged and row removals. The bulk operations (SetPoints,
 * PasteBlock, ClearCells, InsertRows, RemoveRows and the marks) run under a QSignalBlocker and
 * then emit pointsChanged once or not at all. Read walks the rows twice, first counting names,
 * then clearing old marks, colouring bad or repeated cells and collecting the rows that parse.
 * Copy and paste go through CellBlock and PointTableTsv, and Ctrl+V goes to the owner through
 * pasteRequested instead of pasting here.
 */
#include "point_table.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <algorithm>
#include <map>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "program.h"

namespace helmert {
namespace {

// The 使用 box stands after the text columns.
constexpr int kUseColumn = kPointTextColumns;

// Backgrounds set by MarkCell for unreadable cells, for names on more than one row, and for names
// flagged by MarkFlagged; Read clears any cell that has a background or tooltip before marking
// again.
const QColor kBadCell(255, 190, 190);
const QColor kRepeatedName(255, 225, 160);
const QColor kFlagged(255, 200, 200);

// The 使用 cell is checkable and selectable but not editable as text, so typing never replaces its
// state; Read takes Qt::Checked as used.
QTableWidgetItem* UseItem(bool used) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(used ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(QStringLiteral("外すと、この点を当てはめに使わず、残差だけを示します"));
    return item;
}

// The message of a coordinate cell that does not read, or empty.
QString NumberProblem(const QString& cell, int column, double& value) {
    // The cell text goes through AsciiNumberText before the emptiness test; an empty result names
    // the column by its caption, e.g. column kMapX gives 旧Xがありません.
    const std::string text = AsciiNumberText(cell).toStdString();
    try {
        if (text.empty()) return PointColumnCaptions()[column] + QStringLiteral("がありません");
        if (!ScanCoordinate(text, value)) return QString::fromStdString(NotAFloatMessage(text));
    } catch (const Error& error) {
        return QString::fromStdString(error.what());
    }
    // An empty result means ScanCoordinate accepted the text; an Error it throws comes back as its
    // message instead of leaving Read.
    return {};
}

}  // namespace

// One column past the text columns holds the 使用 box; text columns stretch while that one only
// takes the width of its contents.
PointTable::PointTable(QWidget* parent) : QTableWidget(0, kPointTextColumns + 1, parent) {
    setObjectName(QStringLiteral("points"));
    setHorizontalHeaderLabels(PointColumnCaptions() << QStringLiteral("使用"));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(kUseColumn, QHeaderView::ResizeToContents);
    setToolTip(QStringLiteral("表計算ソフトから行を貼り付けるか、セルに入力します（Ctrl+V 貼り付け、Ctrl+C コピー、Delete 消去）"));

    // Every cellChanged is forwarded, a 使用 box toggle included; bulk changes block signals so they
    // are not forwarded cell by cell.
    connect(this, &QTableWidget::cellChanged, this, &PointTable::pointsChanged);
    // rowsRemoved comes from the model, which a QSignalBlocker on the table does not silence, so
    // the lambda checks signalsBlocked itself; RemoveRows relies on this to emit only once.
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!signalsBlocked()) emit pointsChanged();
    });

    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("コピー(&C)"), QKeySequence::Copy, this, &PointTable::Copy);
    // Paste only emits pasteRequested, as Ctrl+V does, leaving the owner to choose between a cell
    // block and a whole point list.
    m_menu->addAction(QStringLiteral("貼り付け(&P)"), QKeySequence::Paste, this, &PointTable::pasteRequested);
    m_menu->addAction(QStringLiteral("消去(&E)"), QKeySequence::Delete, this, &PointTable::ClearCells);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("行の挿入(&I)"), this, &PointTable::InsertRows);
    m_menu->addAction(QStringLiteral("行の削除(&D)"), this, &PointTable::RemoveRows);
}

// Delete and Backspace clear the selected cells only outside an open editor, so while a cell is
// edited they still edit its text.
void PointTable::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        Copy();
    } else if (event == QKeySequence::Paste) {
        emit pasteRequested();
    } else if ((event == QKeySequence::Delete || event->key() == Qt::Key_Backspace) && state() != EditingState) {
        ClearCells();
    } else {
        QTableWidget::keyPressEvent(event);
    }
}

void PointTable::contextMenuEvent(QContextMenuEvent* event) { m_menu->exec(event->globalPos()); }

// Trimmed text, empty for a cell with no item; emptiness tests and names all go through this, so a
// cell of only spaces counts as empty.
QString PointTable::CellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text().trimmed() : QString();
}

// Only the text columns count: a row holding nothing but a 使用 box is empty, and Read skips it.
bool PointTable::RowIsEmpty(int row) const {
    for (int column = 0; column < kPointTextColumns; ++column) {
        if (!CellText(row, column).isEmpty()) return false;
    }
    return true;
}

bool PointTable::HasPoints() const {
    for (int row = 0; row < rowCount(); ++row) {
        if (!RowIsEmpty(row)) return true;
    }
    return false;
}

void PointTable::SetCell(int row, int column, const QString& text) {
    // Rows that lack a 使用 item get a checked one, so pasted rows start out used.
    if (item(row, kUseColumn) == nullptr) setItem(row, kUseColumn, UseItem(true));
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setText(text);
    } else {
        setItem(row, column, new QTableWidgetItem(text));
    }
}

void PointTable::SetPoints(const std::vector<ControlPoint>& points, bool append) {
    // Signals stay blocked throughout, so SetPoints never emits pointsChanged; updates are off to
    // avoid a repaint per item.
    const QSignalBlocker quiet(this);
    setUpdatesEnabled(false);
    if (!append) setRowCount(0);
    // Appended rows go after the last filled row.
    int row = rowCount();
    while (append && row > 0 && RowIsEmpty(row - 1)) --row;
    // With append, trailing empty rows are reused: 10 rows whose last 3 are empty plus 2 points
    // gives row 7 as the start and 9 rows in all.
    setRowCount(row + static_cast<int>(points.size()));
    for (const ControlPoint& point : points) {
        setItem(row, kPointName, new QTableWidgetItem(QString::fromStdString(point.name)));
        setItem(row, kMapX, new QTableWidgetItem(CoordinateCellText(point.q)));
        setItem(row, kMapY, new QTableWidgetItem(CoordinateCellText(point.p)));
        setItem(row, kTargetX, new QTableWidgetItem(CoordinateCellText(point.targetQ)));
        setItem(row, kTargetY, new QTableWidgetItem(CoordinateCellText(point.targetP)));
        setItem(row, kUseColumn, UseItem(point.used));
        ++row;
    }
    setUpdatesEnabled(true);
}

void PointTable::MarkCell(int row, int column, const QColor& colour, const QString& tip) {
    QTableWidgetItem* cell = item(row, column);
    // An empty item is made when needed so that even an empty cell can carry a background and tip.
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setBackground(colour);
    cell->setToolTip(tip);
}

void PointTable::MarkFlagged(int row) {
    // A background change would otherwise emit cellChanged and pass for a user edit.
    const QSignalBlocker quiet(this);
    MarkCell(row, kPointName, kFlagged, QStringLiteral("要確認: 除外残差が許容値を超えています"));
}

TableReading PointTable::Read() {
    // Blocked so that clearing and setting marks emits no pointsChanged.
    const QSignalBlocker quiet(this);
    TableReading reading;
    // Rows are counted per trimmed name over every non-empty row before any marking, so each row
    // of a repeated name is marked, the first one too.
    std::map<QString, int> names;
    for (int row = 0; row < rowCount(); ++row) {
        if (!RowIsEmpty(row)) ++names[CellText(row, kPointName)];
    }
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < kPointTextColumns; ++column) {
            QTableWidgetItem* cell = item(row, column);
            // Only marked cells are touched: a long table stays quick.
            if (cell && (cell->background().style() != Qt::NoBrush || !cell->toolTip().isEmpty())) {
                cell->setBackground(QBrush());
                cell->setToolTip(QString());
            }
        }
        // Marks on an empty row have just been cleared; the row itself is skipped without a
        // message.
        if (RowIsEmpty(row)) continue;
        const QString where = QStringLiteral("行 %1: ").arg(row + 1);
        // Every bad cell is marked, but only the first in row-then-column order becomes
        // reading.problem, prefixed with the 1-based row number.
        const auto bad = [&](int column, const QString& message) {
            MarkCell(row, column, kBadCell, message);
            if (reading.problem.isEmpty()) reading.problem = where + message;
        };
        TablePoint read{row, {}};
        const QTableWidgetItem* use = item(row, kUseColumn);
        // A row without a 使用 item counts as used.
        read.point.used = use == nullptr || use->checkState() == Qt::Checked;
        bool good = true;
        const QString name = CellText(row, kPointName);
        // A missing name makes the row unusable; a repeated name is only marked and listed once in
        // reading.repeated, and the row is still read.
        if (name.isEmpty()) {
            bad(kPointName, QStringLiteral("点名がありません"));
            good = false;
        } else if (names[name] > 1) {
            MarkCell(row, kPointName, kRepeatedName, QStringLiteral("点名 %1 が重複しています").arg(name));
            if (!reading.repeated.contains(name)) reading.repeated << name;
        }
        read.point.name = name.toStdString();
        // Map X fills q, map Y fills p, target X fills targetQ and target Y fills targetP.
        const std::pair<int, double*> numbers[] = {{kMapX, &read.point.q},
                                                   {kMapY, &read.point.p},
                                                   {kTargetX, &read.point.targetQ},
                                                   {kTargetY, &read.point.targetP}};
        for (const auto& [column, value] : numbers) {
            // All four columns are checked even after a failure, so each bad cell in the row gets
            // marked.
            const QString message = NumberProblem(CellText(row, column), column, *value);
            if (message.isEmpty()) continue;
            bad(column, message);
            good = false;
        }
        // Only rows with every cell good are kept, each with its table row, the row MarkFlagged
        // takes.
        if (good) reading.points.push_back(read);
    }
    return reading;
}

// Rows of all selection ranges, sorted and without duplicates; with no selection, the current row
// alone, or nothing when there is none.
QList<int> PointTable::SelectedRows() const {
    QList<int> rows;
    for (const QTableWidgetSelectionRange& range : selectedRanges()) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) rows.append(row);
    }
    if (rows.isEmpty() && currentRow() >= 0) rows.append(currentRow());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool PointTable::PasteCells(const QString& text) {
    const std::optional<QList<QStringList>> block = CellBlock(text);
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    // A nullopt block is text CellBlock took for a point list; in that case, or with no selected
    // or current cell, nothing changes.
    if (!block || block->isEmpty() || (ranges.isEmpty() && currentRow() < 0)) return false;
    {
        const QSignalBlocker quiet(this);
        PasteBlock(*block, ranges);
    }
    emit pointsChanged();
    return true;
}

void PointTable::PasteBlock(const QList<QStringList>& block, const QList<QTableWidgetSelectionRange>& ranges) {
    // A one-cell block with a selection fills every selected text cell; clamping the right column
    // leaves the 使用 column alone.
    if (block.size() == 1 && block.front().size() == 1 && !ranges.isEmpty()) {
        // One cell, as copied from another cell, goes into every selected cell.
        for (const QTableWidgetSelectionRange& range : ranges) {
            for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
                for (int column = range.leftColumn(); column <= std::min(range.rightColumn(), kPointTextColumns - 1);
                     ++column) {
                    SetCell(row, column, block.front().front());
                }
            }
        }
        return;
    }
    // Otherwise the block starts at the top-left of the first selection range, or at the current
    // cell; a start in the 使用 column moves to column 0.
    int top = currentRow(), left = currentColumn();
    if (!ranges.isEmpty()) {
        top = ranges.front().topRow();
        left = ranges.front().leftColumn();
    }
    if (left >= kPointTextColumns) left = 0;
    // Rows are added as needed, e.g. a 3-line block at row 8 of 10 rows makes 11 rows; cells past
    // the last text column are dropped.
    if (top + block.size() > rowCount()) setRowCount(top + static_cast<int>(block.size()));
    for (int i = 0; i < block.size(); ++i) {
        const QStringList& cells = block[i];
        for (int k = 0; k < cells.size() && left + k < kPointTextColumns; ++k) SetCell(top + i, left + k, cells[k]);
    }
}

void PointTable::Copy() {
    // The selected cells as a block of text columns, tab-separated.
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) return;
    // The span runs from the leftmost to the rightmost selected text column over all ranges; a
    // selection only in the 使用 column leaves right below left and copies nothing.
    int left = kPointTextColumns, right = -1;
    for (const QTableWidgetSelectionRange& range : ranges) {
        left = std::min(left, range.leftColumn());
        right = std::max(right, std::min(range.rightColumn(), kPointTextColumns - 1));
    }
    if (right < left) return;
    QList<QStringList> rows;
    for (int row : SelectedRows()) {
        QStringList cells;
        for (int column = left; column <= right; ++column) {
            const QTableWidgetItem* cell = item(row, column);
            // Unselected cells inside the span copy as empty strings, keeping the block
            // rectangular.
            cells << (cell && cell->isSelected() ? cell->text() : QString());
        }
        rows << cells;
    }
    QApplication::clipboard()->setText(PointTableTsv(rows));
}

void PointTable::ClearCells() {
    {
        const QSignalBlocker quiet(this);
        for (QTableWidgetItem* cell : selectedItems()) {
            // Only text cells are emptied; selected 使用 boxes keep their state, and one
            // pointsChanged follows even when nothing was selected.
            if (cell->column() < kPointTextColumns) cell->setText(QString());
        }
    }
    emit pointsChanged();
}

void PointTable::InsertRows() {
    const QList<int> rows = SelectedRows();
    // The new row goes above the first selected row, or at the end; no pointsChanged follows, and
    // Read skips the empty row anyway.
    const int at = rows.isEmpty() ? rowCount() : rows.front();
    {
        const QSignalBlocker quiet(this);
        insertRow(at);
        setItem(at, kUseColumn, UseItem(true));
    }
    setCurrentCell(at, kPointName);
}

void PointTable::RemoveRows() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) return;
    {
        const QSignalBlocker quiet(this);
        // Rows go from the bottom up so each removal leaves the indices still to remove in place.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) removeRow(*row);
    }
    emit pointsChanged();
}

}  // namespace helmert
