#pragma once

#include <QDialog>
#include <optional>

#include "file_dialogs.h"
#include "transforms/helmert_estimation.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace helmert {

class PointTable;
class ResidualTable;

// The control-point dialog of the main window: the points in a PointTable,
// pasted or read from and saved to a point file, the model, and the
// residuals of the fit, redone whenever the table changes. Point lists are
// read as the command line reads them (ParseControlPointList: a header row
// names the columns, else they stand in the table's order; UTF-8 with or
// without a byte-order mark, or Shift-JIS); a name that stands twice is
// marked, not refused. Files are saved by FormatControlPoints, with the
// points whose 使用 box is unticked kept as comments. A flagged point is
// scrolled into view; "適用" accepts the dialog with the fit, asking first
// when a point is flagged. The dialog keeps its table when it closes;
// closing it with points that were neither saved nor applied asks first.
class ControlPointDialog : public QDialog {
    Q_OBJECT

public:
    explicit ControlPointDialog(FileChooser chooseFile, QWidget* parent = nullptr);

    // The fit of the rows as they stand; empty while they hold no valid fit.
    const std::optional<HelmertEstimate>& Estimate() const { return m_estimate; }

    // Pastes `text`: a block of cells copied from a spreadsheet goes into
    // the cells from the selected one on; a point list is read and, when the
    // table holds points, the user is asked whether it replaces them or
    // follows them. The message line tells how the columns were read, or
    // why the list was refused (nothing is pasted then).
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
    // Keeps the dialog wholly on a screen, however large the text is drawn.
    void showEvent(QShowEvent* event) override;

private slots:
    void Paste();
    void Open();
    void Save();
    void Refit();

private:
    enum class Placement { kReplace, kAppend, kCancel };
    Placement AskPlacement();
    QString ChooserStart() const;
    void ShowFailure(const QString& message);
    void ScrollToFlagged(int residualRow, int tableRow);

    FileChooser m_chooseFile;
    PointTable* m_points;
    ResidualTable* m_residuals;
    QComboBox* m_model;
    QLabel* m_message;
    QLabel* m_summary;
    QPushButton* m_apply;
    QString m_lastName;
    QString m_mapName;
    std::optional<HelmertEstimate> m_estimate;
    QString m_firstFlagged;  // the name of the first flagged point last shown
    bool m_changed = false;
};

}  // namespace helmert
