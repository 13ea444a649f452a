#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "main_form.h"
#include "point_table_text.h"
#include "transforms/control_points.h"
#include "transforms/helmert_estimation.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

namespace helmert {

// The control-point dialog of the main window: the points in a table (name,
// 旧X, 旧Y, 新X, 新Y and 使用; X is the second number of a pair, Y the first)
// that behaves like a spreadsheet (Ctrl+C, Ctrl+V, Delete and a menu on the
// right button), rows pasted or read from and saved to a point file, the
// model, and the residuals of the fit, redone whenever a cell changes. A bad
// cell and a repeated point name are marked in the table, a flagged point is
// scrolled into view, and a point whose 使用 is unticked takes no part in
// the fit but keeps its residual against it. "適用" accepts the dialog with
// the fit, asking first when a point is flagged. The dialog keeps its table
// when it closes; closing it with points that were neither saved nor
// applied asks first.
class ControlPointDialog : public QDialog {
    Q_OBJECT

public:
    explicit ControlPointDialog(FileChooser chooseFile, QWidget* parent = nullptr);

    // The fit of the rows as they stand; empty while they hold no valid fit.
    const std::optional<HelmertEstimate>& Estimate() const { return m_estimate; }

    // Pastes the rows of `text` (as from a spreadsheet) by the table's
    // column order or the names of a header row, asking whether to replace
    // or append when the table holds points; the message line tells how the
    // columns were read. A single cell goes into the selected cells.
    void PasteText(const QString& text);

    // The map whose folder the point files' dialogs start in until a point
    // file was chosen.
    void SetMapName(const QString& mapName) { m_mapName = mapName; }

    // True when the table holds points changed since they were last read,
    // saved or applied.
    bool HasUnsavedPoints() const;
    // Asks whether such points may be lost (`question` is the text); true
    // when there are none or the user agrees.
    bool MayLoseUnsavedPoints(const QString& question);

    // What the message line under the table shows.
    QString Message() const;

public slots:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void Paste();
    void Copy();
    void ClearCells();
    void Open();
    void Save();
    void InsertRows();
    void RemoveRows();
    void Refit();

private:
    enum class Placement { kReplace, kAppend, kCancel };
    Placement AskPlacement();
    void SetRows(const QList<PointCells>& rows, bool append);
    QList<PointCells> FilledRows() const;
    bool RowIsEmpty(int row) const;
    QList<int> SelectedRows() const;
    void MarkCell(int row, int column, const QColor& colour, const QString& tip);
    void ShowFailure(const QString& message);

    FileChooser m_chooseFile;
    QTableWidget* m_points;
    QTableWidget* m_residuals;
    QComboBox* m_model;
    QLabel* m_message;
    QLabel* m_summary;
    QPushButton* m_apply;
    QMenu* m_menu;
    QString m_lastName;
    QString m_mapName;
    std::optional<HelmertEstimate> m_estimate;
    QString m_firstFlagged;  // the name of the first flagged point last shown
    bool m_filling = false;
    bool m_changed = false;
};

}  // namespace helmert
