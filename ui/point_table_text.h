#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "transforms/control_points.h"

namespace helmert {

// The text columns of the control-point table, in the order it shows them.
enum TableColumn { kPointName, kMapX, kMapY, kTargetX, kTargetY, kPointTextColumns };

// The captions of those columns: 点名, 旧X, 旧Y, 新X, 新Y.
QStringList PointColumnCaptions();

// How the reader took the columns of a text, for the message line:
// "列の対応（見出し行なし）: 1 点名、2 旧X、3 旧Y、4 新X、5 新Y", or
// "（見出し行による）" when a header row named them.
QString ColumnMappingText(const ColumnLayout& columns);

// The text the table shows for a coordinate read from a file: the fewest
// digits that read back as the same number ("1500", "-52200.375").
QString CoordinateCellText(double value);

// The rows of cells of a text copied from a spreadsheet's cells: lines split
// at tabs, the last line end dropped. Empty when the text is a point list
// instead: a line holds five cells or more, or the text has several lines
// and no tab (a comma- or space-separated file).
std::optional<QList<QStringList>> CellBlock(const QString& text);

// The rows tab-separated, one a line, as a spreadsheet takes them.
QString PointTableTsv(const QList<QStringList>& rows);

}  // namespace helmert
