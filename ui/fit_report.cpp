/*
 * Turns a HelmertEstimate into text for the control-point dialog. FitSummary writes rotation and
 * scale, the translation with σ0 and redundancy, how the fit is applied, the rule that flags
 * points, and notes on unused and repeated names. ResidualTable::Show lists each table row's
 * residuals, colours flagged and unused rows, and returns the flagged row indexes. Number and
 * AngleText do the formatting.
 */
#include "fit_report.h"

#include <QHeaderView>
#include <cmath>

#include "transforms/helmert_transform.h"

namespace helmert {
namespace {

const QColor kFlagged(255, 200, 200);
const QColor kExcluded(225, 225, 225);

// A value to `decimals` places; one that rounds to zero shows no sign.
QString Number(double value, int decimals = 4) {
    QString text = QString::number(value, 'f', decimals);
    // For example, -0.00003 at 4 places prints "-0.0000": 7 characters with 5 zeros, which is the
    // size minus the sign and the point, so the sign is dropped. "-0.0010" has only 4 zeros and
    // keeps its sign.
    if (text.startsWith(u'-') && text.count(u'0') == text.size() - 2) text.remove(0, 1);
    return text;
}

QString AngleText(double degrees) {
    // Rounding the whole angle to ten-thousandths of a second before splitting means a carry can
    // never show 60″. For example, 12.5° gives 450000000 units, then 12 degrees, 30 minutes and 0,
    // which prints as 12°30′00.0000″. The sign is shown only when the rounded value is nonzero.
    const double tenThousandths = std::round(std::abs(degrees) * 3600e4);
    const double whole = std::floor(tenThousandths / 3600e4);
    const double rest = tenThousandths - whole * 3600e4;
    const double minutes = std::floor(rest / 60e4);
    const double seconds = (rest - minutes * 60e4) / 1e4;
    return QStringLiteral("%1%2°%3′%4″")
        .arg(degrees < 0 && tenThousandths > 0 ? QStringLiteral("-") : QString())
        .arg(whole, 0, 'f', 0)
        .arg(minutes, 2, 'f', 0, u'0')
        .arg(seconds, 7, 'f', 4, u'0');
}

QString JudgementLine(const HelmertEstimate& e) {
    // A critical value means a statistical test flags points; otherwise a tolerance may flag them.
    // Without either, the line tells whether the used points were too few (under 4) or the
    // redundancy too low.
    if (e.criticalValue) {
        return QStringLiteral("%1（有意水準 %2、棄却限界値 %3）で点を判定します")
            .arg(e.rule == FlagRule::kWTest ? QStringLiteral("w 検定") : QStringLiteral("τ 検定"))
            .arg(e.alpha)
            .arg(*e.criticalValue, 0, 'f', 3);
    }
    if (e.tolerance) return QStringLiteral("許容値 %1（除外残差がこれを超える点に印を付けます）").arg(Number(*e.tolerance));
    if (e.points.size() >= 4) return QStringLiteral("冗長度が足りないため、点の判定はしません");
    return QStringLiteral("4 点未満のため、点の判定はしません");
}

}  // namespace

QString FitSummary(const HelmertEstimate& e, size_t unused, const QStringList& repeated) {
    QStringList lines;
    QString rotation = QStringLiteral("回転角 ") + AngleText(e.rotationDegrees);
    // The rotation's standard error is shown in arc seconds, as degrees times 3600.
    if (e.rotationErrorDegrees) rotation += QStringLiteral(" ± %1″").arg(*e.rotationErrorDegrees * 3600, 0, 'f', 4);
    if (e.model == HelmertModel::kSimilarity) {
        // The scale is also shown as its departure from 1 in parts per million; for example,
        // 1.0000123 shows as 12.3000 ppm.
        rotation += QStringLiteral("　縮尺 %1 (%2 ppm)").arg(e.scale, 0, 'f', 10).arg((e.scale - 1) * 1e6, 0, 'f', 4);
        if (e.scaleError) rotation += QStringLiteral(" ± %1 ppm").arg(*e.scaleError * 1e6, 0, 'f', 4);
    }
    lines << rotation;
    lines << QStringLiteral("移動量（原点まわり） X %1　Y %2　σ0 %3　冗長度 %4")
                 .arg(Number(e.tq), Number(e.tp), e.sigma0 ? Number(*e.sigma0) : QStringLiteral("なし"))
                 .arg(e.redundancy);
    // An estimate with a rotation centre is applied as a rotation about that centre. Otherwise
    // WindowParametersFromEstimate supplies the centroid and the shift about it, shown to 3
    // places.
    if (e.rotation) {
        lines << QStringLiteral("中心 X %1　Y %2 のまわりの回転として適用します")
                     .arg(Number(e.rotation->centreX), Number(e.rotation->centreY));
    } else {
        // The same quantity as the line under the azimuth shows.
        const WindowParameters window = WindowParametersFromEstimate(e);
        lines << QStringLiteral("重心 X %1　Y %2 のまわりに回転し、移動量（重心まわり） X %3　Y %4 を加えます")
                     .arg(Number(window.centreX), Number(window.centreY), Number(window.extra->shiftQ, 3),
                          Number(window.extra->shiftP, 3));
    }
    lines << JudgementLine(e);
    QStringList notes;
    if (unused > 0) notes << QStringLiteral("使用しない点 %1").arg(unused);
    if (!repeated.isEmpty()) notes << QStringLiteral("重複した点名 %1").arg(repeated.join(QStringLiteral("、")));
    if (!notes.isEmpty()) lines << notes.join(QStringLiteral("　"));
    return lines.join(u'\n');
}

ResidualTable::ResidualTable(QWidget* parent) : QTableWidget(0, 8, parent) {
    setObjectName(QStringLiteral("residuals"));
    setHorizontalHeaderLabels({QStringLiteral("点名"), QStringLiteral("残差X"), QStringLiteral("残差Y"),
                               QStringLiteral("残差"), QStringLiteral("除外残差X"), QStringLiteral("除外残差Y"),
                               QStringLiteral("除外残差"), QStringLiteral("判定")});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setToolTip(QStringLiteral("残差は変換した旧座標から新座標を引いた値、除外残差はその点を除いた当てはめによる値です"));
}

std::vector<int> ResidualTable::Show(const std::vector<TablePoint>& points, const HelmertEstimate& e) {
    setUpdatesEnabled(false);
    // One row per table point, used or not, so row i matches points[i]. Updates stay off while the
    // table is filled, so it is not repainted for each cell.
    setRowCount(static_cast<int>(points.size()));
    std::vector<int> flaggedRows;
    size_t usedIndex = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const ControlPoint& point = points[i].point;
        MapPair residual;
        std::optional<MapPair> leftOut;
        bool flagged = false;
        if (point.used) {
            // e.points holds fits for used points only, in table order, so usedIndex advances only
            // on used rows. For example, rows used, unused, used take e.points[0] and e.points[1].
            const PointFit& fit = e.points[usedIndex++];
            residual = fit.residual;
            leftOut = fit.leaveOneOut;
            flagged = fit.flagged;
        } else {
            // Against the fit of the others: its own leave-one-out residual.
            const auto [p, q] = ApplyTransform(e.transform, point.p, point.q);
            residual = {p - point.targetP, q - point.targetQ};
            leftOut = residual;
        }
        // The X columns show q and the Y columns show p, matching the X and Y translation in
        // FitSummary.
        QStringList cells = {QString::fromStdString(point.name), Number(residual.q), Number(residual.p),
                             Number(std::hypot(residual.p, residual.q))};
        if (leftOut) {
            cells << Number(leftOut->q) << Number(leftOut->p) << Number(std::hypot(leftOut->p, leftOut->q));
        } else {
            cells << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");
        }
        cells << (flagged ? QStringLiteral("要確認") : !point.used ? QStringLiteral("不使用") : QString());
        const int row = static_cast<int>(i);
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (flagged) item->setBackground(kFlagged);
            // Unused rows are drawn grey. A row is never both flagged and unused, because only
            // used rows can be flagged.
            if (!point.used) item->setBackground(kExcluded);
            setItem(row, column, item);
        }
        if (flagged) flaggedRows.push_back(row);
    }
    setUpdatesEnabled(true);
    return flaggedRows;
}

}  // namespace helmert
