/*
 * Text helpers for the control-point table: column captions, the line describing how a text's
 * columns were mapped, the cell text of a coordinate, and conversion between tab-separated
 * clipboard text and rows of cells.
 */
#include "point_table_text.h"

#include <QLocale>

namespace helmert {

QStringList PointColumnCaptions() {
    return {QStringLiteral("点名"), QStringLiteral("旧X"), QStringLiteral("旧Y"), QStringLiteral("新X"),
            QStringLiteral("新Y")};
}

QString ColumnMappingText(const ColumnLayout& columns) {
    const QStringList captions = PointColumnCaptions();
    QStringList parts;
    // Each position in columns.order is listed 1-based with its table caption, e.g. order name, Y,
    // X gives 1 点名、2 旧Y、3 旧X.
    for (size_t i = 0; i < columns.order.size(); ++i) {
        int caption = kPointName;
        switch (columns.order[i]) {
        case PointColumn::kName: caption = kPointName; break;
        case PointColumn::kX: caption = kMapX; break;
        case PointColumn::kY: caption = kMapY; break;
        case PointColumn::kNewX: caption = kTargetX; break;
        case PointColumn::kNewY: caption = kTargetY; break;
        }
        parts << QStringLiteral("%1 %2").arg(i + 1).arg(captions[caption]);
    }
    const QString how = columns.source == ColumnSource::kHeader ? QStringLiteral("見出し行による")
                                                                : QStringLiteral("見出し行なし");
    return QStringLiteral("列の対応（%1）: %2").arg(how, parts.join(QStringLiteral("、")));
}

QString CoordinateCellText(double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); }

std::optional<QList<QStringList>> CellBlock(const QString& text) {
    QString body = text;
    // Every kind of line end becomes \n, and one trailing line end is dropped so a copied block
    // gains no empty last row.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (body.endsWith(u'\n')) body.chop(1);
    const QStringList lines = body.split(u'\n');
    // A single line without tabs is one cell; several lines without tabs, or any line of
    // kPointTextColumns cells or more, mark a point list.
    if (lines.size() > 1 && !body.contains(u'\t')) return std::nullopt;
    QList<QStringList> rows;
    for (const QString& line : lines) {
        QStringList cells = line.split(u'\t');
        if (cells.size() >= kPointTextColumns) return std::nullopt;
        for (QString& cell : cells) cell = cell.trimmed();
        rows << cells;
    }
    return rows;
}

QString PointTableTsv(const QList<QStringList>& rows) {
    QString text;
    // Every row ends with a line end, the last one too.
    for (const QStringList& row : rows) text += row.join(u'\t') + u'\n';
    return text;
}

}  // namespace helmert
