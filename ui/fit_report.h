#pragma once

#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <vector>

#include "point_table.h"
#include "transforms/helmert_estimation.h"

namespace helmert {

// The lines under the control-point table that tell the fit `e`: the angle
// (and scale) with their errors, the shift (原点まわり) with σ0 and the
// redundancy, how the window applies it (a centre of the turn, or the
// centroid and the shift 重心まわり, the quantity of the line under the
// azimuth), how points are judged, and the points `unused` and the names
// `repeated` when there are any.
QString FitSummary(const HelmertEstimate& e, size_t unused, const QStringList& repeated);

// The residuals of the dialog: 点名, 残差X, 残差Y, 残差, the same left out
// (除外残差…) and 判定 (要確認 for a flagged point, 不使用 for one left out
// of the fit).
class ResidualTable : public QTableWidget {
    Q_OBJECT

public:
    explicit ResidualTable(QWidget* parent = nullptr);

    // One row per point of `points`, in their order: a used point's
    // residuals from `e` (which was fitted to the used points alone, in the
    // same order), an unused one's against that fit of the others. Returns
    // the rows of the flagged points.
    std::vector<int> Show(const std::vector<TablePoint>& points, const HelmertEstimate& e);
};

}  // namespace helmert
