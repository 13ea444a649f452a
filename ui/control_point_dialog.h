#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "main_form.h"
#include "transforms/control_points.h"
#include "transforms/helmert_estimation.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace helmert {

// The control-point dialog of the main window: the points in a table (name,
// 旧X, 旧Y, 新X, 新Y; X is the second number of a pair, Y the first), rows
// pasted from a spreadsheet or read from and saved to a control-point file,
// the model, and the residuals of the fit, redone whenever a row changes,
// with flagged points marked. "適用" accepts the dialog with the fit.
class ControlPointDialog : public QDialog {
    Q_OBJECT

public:
    explicit ControlPointDialog(FileChooser chooseFile, QWidget* parent = nullptr);

    // The fit of the rows as they stand; empty while they hold no valid fit.
    const std::optional<HelmertEstimate>& Estimate() const { return m_estimate; }

    // Appends the rows of a control-point text (as pasted). Shows the
    // message of a bad line and adds nothing then.
    void PasteText(const QString& text);

private slots:
    void Paste();
    void Open();
    void Save();
    void AddRow();
    void RemoveRows();
    void Refit();

private:
    // The points of the filled rows; throws Error "行 N: ..." for a bad row.
    std::vector<ControlPoint> Points() const;
    void SetPoints(const std::vector<ControlPoint>& points, bool append);
    void ShowFailure(const QString& message);

    FileChooser m_chooseFile;
    QTableWidget* m_points;
    QTableWidget* m_residuals;
    QComboBox* m_model;
    QLabel* m_summary;
    QPushButton* m_apply;
    QString m_lastName;
    std::optional<HelmertEstimate> m_estimate;
    bool m_filling = false;
};

}  // namespace helmert
