#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <vector>

#include "point_table_text.h"
#include "transforms/control_points.h"

class QMenu;

namespace helmert {

// A filled row of the table as the fit reads it.
struct TablePoint {
    int row = 0;
    ControlPoint point;  // `used` from the row's 使用 box
};

// What the table holds, read cell by cell.
struct TableReading {
    std::vector<TablePoint> points;  // the rows whose cells all read
    QString problem;                 // the first bad cell, "行 2: …"; empty when none
    QStringList repeated;            // the names that stand on more than one row
};

// The control-point table: 点名, 旧X, 旧Y, 新X, 新Y (X the second number of a
// pair, Y the first) and a 使用 box, edited like a spreadsheet: Ctrl+C copies
// the selected cells, Delete empties them, a block of cells copied from a
// spreadsheet pastes from the selected cell on, and the menu on the right
// button offers these and rows to insert and delete. Ctrl+V and the menu's
// paste ask the dialog (pasteRequested), which also reads whole point lists.
class PointTable : public QTableWidget {
    Q_OBJECT

public:
    explicit PointTable(QWidget* parent = nullptr);

    // Puts `points` in place of the rows, or after the last filled row.
    void SetPoints(const std::vector<ControlPoint>& points, bool append);
    bool HasPoints() const;

    // Reads every filled row; marks a bad cell (with its message as the
    // tip) and a repeated name, and clears the marks of cells now good.
    TableReading Read();
    // Marks the name of `row` as flagged by the fit.
    void MarkFlagged(int row);

    // Pastes a block of cells (CellBlock) into the cells from the selected
    // one on; one cell goes into every selected cell. False, with nothing
    // changed, when the text is a point list or no cell is selected.
    bool PasteCells(const QString& text);

public slots:
    void Copy();
    void ClearCells();
    void InsertRows();
    void RemoveRows();

signals:
    void pasteRequested();
    // The user changed a cell, a 使用 box or the rows (not sent for
    // SetPoints and the marks).
    void pointsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool RowIsEmpty(int row) const;
    QString CellText(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    void PasteBlock(const QList<QStringList>& block, const QList<QTableWidgetSelectionRange>& ranges);
    void MarkCell(int row, int column, const QColor& colour, const QString& tip);
    QList<int> SelectedRows() const;

    QMenu* m_menu;
};

}  // namespace helmert
