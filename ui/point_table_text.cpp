#include "point_table_text.h"

#include <optional>

#include "platform/text_encoding.h"
#include "program.h"

namespace helmert {
namespace {

// The cells of one line, split as ReadPointTableText says.
QStringList SplitLine(const QString& line) {
    const QChar separator = line.contains(u'\t') ? u'\t' : line.contains(u',') ? u',' : u' ';
    QStringList cells;
    QString cell;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"' && cell.trimmed().isEmpty()) {
            quoted = wasQuoted = true;
            cell.clear();
        } else if (c == separator) {
            // Runs of spaces are one separator.
            if (separator != u' ' || !cell.isEmpty() || wasQuoted) cells << (wasQuoted ? cell : cell.trimmed());
            cell.clear();
            wasQuoted = false;
        } else {
            cell += c;
        }
    }
    if (separator != u' ' || !cell.trimmed().isEmpty() || wasQuoted) cells << (wasQuoted ? cell : cell.trimmed());
    // A spreadsheet leaves empty cells at the end of a row.
    while (!cells.isEmpty() && cells.back().isEmpty()) cells.removeLast();
    return cells;
}

// The column a header cell names, if it names one.
std::optional<TableColumn> NamedColumn(const QString& cell) {
    QString name = AsciiNumberText(cell).trimmed().toUpper();
    name.replace(u'′', u'\'').replace(u'’', u'\'');
    static const std::pair<const char16_t*, TableColumn> kNames[] = {
        {u"NAME", kPointName}, {u"点名", kPointName}, {u"点番号", kPointName},
        {u"X", kMapX},         {u"旧X", kMapX},       {u"Y", kMapY},
        {u"旧Y", kMapY},       {u"X'", kTargetX},     {u"新X", kTargetX},
        {u"Y'", kTargetY},     {u"新Y", kTargetY},
    };
    for (const auto& [text, column] : kNames) {
        if (name == QString::fromUtf16(text)) return column;
    }
    return std::nullopt;
}

QString MappingText(const QList<std::optional<TableColumn>>& columns, const QString& how) {
    const QStringList captions = PointColumnCaptions();
    QStringList parts;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        parts << QStringLiteral("%1 %2").arg(i + 1).arg(columns[i] ? captions[*columns[i]] : QStringLiteral("なし"));
    }
    return QStringLiteral("列の対応（%1）: %2").arg(how, parts.join(QStringLiteral("、")));
}

}  // namespace

QStringList PointColumnCaptions() {
    return {QStringLiteral("点名"), QStringLiteral("旧X"), QStringLiteral("旧Y"), QStringLiteral("新X"),
            QStringLiteral("新Y")};
}

PointTableText ReadPointTableText(const QString& text, TableColumnOrder order) {
    QList<QStringList> lines;
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& line : normalised.split(u'\n')) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#')) continue;
        lines << SplitLine(line);
    }

    PointTableText read;
    QList<std::optional<TableColumn>> columns;
    if (!lines.isEmpty()) {
        bool coordinates[kPointTextColumns] = {};
        for (const QString& cell : lines.front()) {
            const std::optional<TableColumn> column = NamedColumn(cell);
            if (column) coordinates[*column] = true;
            columns << column;
        }
        read.header = coordinates[kMapX] && coordinates[kMapY] && coordinates[kTargetX] && coordinates[kTargetY];
    }
    if (read.header) {
        lines.removeFirst();
        read.mapping = MappingText(columns, QStringLiteral("見出し行による"));
    } else {
        static constexpr TableColumn kTableOrder[] = {kPointName, kMapX, kMapY, kTargetX, kTargetY};
        static constexpr TableColumn kCommandLineOrder[] = {kPointName, kMapY, kMapX, kTargetY, kTargetX};
        const TableColumn* given = order == TableColumnOrder::kTable ? kTableOrder : kCommandLineOrder;
        columns.clear();
        qsizetype widest = 0;
        for (const QStringList& line : lines) widest = std::max(widest, line.size());
        for (qsizetype i = 0; i < std::max<qsizetype>(widest, kPointTextColumns); ++i) {
            columns << (i < kPointTextColumns ? std::optional(given[i]) : std::nullopt);
        }
        read.mapping = MappingText(columns, QStringLiteral("見出し行なし"));
    }
    for (const QStringList& line : lines) {
        PointCells cells;
        for (qsizetype i = 0; i < line.size() && i < columns.size(); ++i) {
            if (columns[i]) cells[*columns[i]] = line[i];
        }
        read.rows << cells;
    }
    return read;
}

QString PointTableCsv(const QList<PointCells>& rows) {
    const auto field = [](const QString& cell) {
        const bool quote = cell.contains(u',') || cell.contains(u'"') || cell != cell.trimmed();
        if (!quote) return cell;
        return u'"' + QString(cell).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    };
    QString text = PointColumnCaptions().join(u',') + QStringLiteral("\r\n");
    for (const PointCells& row : rows) {
        QStringList fields;
        for (const QString& cell : row) fields << field(cell);
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text;
}

QString PointTableTsv(const QList<QStringList>& rows) {
    QString text;
    for (const QStringList& row : rows) text += row.join(u'\t') + u'\n';
    return text;
}

QString DecodePointFile(const QByteArray& bytes) {
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    const std::string_view view(body.constData(), static_cast<size_t>(body.size()));
    if (IsValidUtf8(view)) return QString::fromUtf8(body);
    return QString::fromStdString(Cp932ToUtf8(view));
}

QByteArray EncodePointFile(const QString& text) { return QByteArray("\xEF\xBB\xBF") + text.toUtf8(); }

}  // namespace helmert
