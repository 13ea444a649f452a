#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace helmert {

// The text columns of the control-point table, in the order it shows them.
enum TableColumn { kPointName, kMapX, kMapY, kTargetX, kTargetY, kPointTextColumns };

// The captions of those columns: 点名, 旧X, 旧Y, 新X, 新Y.
QStringList PointColumnCaptions();

using PointCells = std::array<QString, kPointTextColumns>;

// How the columns of a text went into the table.
enum class TableColumnOrder {
    kTable,        // 点名, 旧X, 旧Y, 新X, 新Y, as the table shows them
    kCommandLine,  // name, then each pair as a map file holds it: Y, X, Y', X'
};

struct PointTableText {
    QList<PointCells> rows;
    bool header = false;  // a header row named the columns
    // For the message line: how the columns were read, as
    // "列の対応（見出し行なし）: 1 点名、2 旧X、3 旧Y、4 新X、5 新Y".
    QString mapping;
};

// Reads the rows of a text from a spreadsheet or a point file: cells split at
// tabs, else at commas, else at runs of spaces; a cell may stand between
// double quotes (a doubled quote inside one is a quote); blank lines and
// lines starting with '#' are skipped; cells keep their text, trimmed, even
// when they are no numbers. A first row whose cells name the columns
// (name, 点名 or 点番号; X or 旧X; Y or 旧Y; X' or 新X; Y' or 新Y; case and
// full-width forms aside) places each column by its name, and columns of
// other names are left out; without one, the cells go in `order`.
PointTableText ReadPointTableText(const QString& text, TableColumnOrder order);

// The rows as a point file: a header row of the captions, then one row each,
// comma-separated (a cell holding a comma, a quote or a space at either end
// between double quotes), CR LF line ends.
QString PointTableCsv(const QList<PointCells>& rows);

// The rows tab-separated, one a line, as a spreadsheet takes them.
QString PointTableTsv(const QList<QStringList>& rows);

// The text of a point file's bytes: UTF-8 (a byte-order mark dropped) when
// they are valid UTF-8, else Shift-JIS.
QString DecodePointFile(const QByteArray& bytes);

// The bytes a point file is saved in: UTF-8 with a byte-order mark, so that
// spreadsheets on Japanese systems read it as UTF-8.
QByteArray EncodePointFile(const QString& text);

}  // namespace helmert
