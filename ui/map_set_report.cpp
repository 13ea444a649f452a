/*
 * Turns the outcome of a set's run into the report the window shows at its end. MapSetReportRows
 * pairs each job with the result at the same index and merges warnings that many maps share.
 * MapSetSummary counts the outcomes for the opening sentence. MapSetReportDialog puts that
 * sentence above a three-column table whose text its copy button places on the clipboard.
 */
#include "map_set_report.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "rewrite/conversion_warnings.h"

namespace helmert {
namespace {

QString Name(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
QString Text(const std::string& text) { return QString::fromStdString(text); }

// Chooses the row by what the result names, in this order: a folder that could not be made, a
// failing line (the row then names that file and line), an output file that failed, and otherwise
// the .MIF read, or the job's input when none was read.
MapSetReportRow FailureRow(const MapJob& job, const MapResult& result) {
    if (!result.unmadeFolder.empty()) {
        return {Name(job.input), 0,
                QStringLiteral("フォルダー %1 を作成できません: %2").arg(Name(result.unmadeFolder), Text(result.message))};
    }
    if (result.failedLine > 0) return {Name(result.failedFile), result.failedLine, Text(result.message)};
    if (!result.failedFile.empty()) {
        // An output that could not be written or put in place.
        return {Name(job.input), 0, QStringLiteral("%1: %2").arg(Name(result.failedFile), Text(result.message))};
    }
    return {Name(result.inMif.empty() ? job.input : result.inMif), 0, Text(result.message)};
}

// Unreadable folders and link loops become failure rows because their maps were skipped; a link to
// a folder becomes a warning row with failure false.
MapSetReportRow ProblemRow(const TreeProblem& problem) {
    switch (problem.kind) {
    case TreeProblem::Kind::kUnreadable:
        return {Name(problem.path), 0, QStringLiteral("フォルダーを読めないため飛ばしました: ") + Text(problem.message)};
    case TreeProblem::Kind::kLinkLoop:
        return {Name(problem.path), 0, QStringLiteral("循環するリンクのため飛ばしました")};
    case TreeProblem::Kind::kLinkToFolder:
        break;
    }
    return {Name(problem.path), 0, QStringLiteral("警告: フォルダーへのリンクはたどりません"), false};
}

}  // namespace

std::vector<MapSetReportRow> MapSetReportRows(const std::vector<MapJob>& jobs,
                                              const std::vector<MapResult>& results,
                                              const std::vector<TreeProblem>& problems) {
    std::vector<MapSetReportRow> failures;
    std::vector<MapSetReportRow> warnings;
    for (const TreeProblem& problem : problems) {
        const MapSetReportRow row = ProblemRow(problem);
        (row.failure ? failures : warnings).push_back(row);
    }
    // The warnings that many maps of an archive share are told once with
    // their count, so that a few that matter are not lost among thousands;
    // those of one map, and the run's own (an earlier .MID left as it was),
    // name their map.
    struct Shared {
        std::vector<MapSetReportRow> rows;
        uint64_t objects = 0;
    };
    // The three warnings that many maps can share, each gathering its maps' rows; upright also
    // sums the shapes left upright so that the merged row can give their total.
    Shared noData, beyond, upright;
    // Results and jobs are paired by index, and only as far as both lists reach.
    for (size_t i = 0; i < results.size() && i < jobs.size(); ++i) {
        if (results[i].outcome == MapResult::Outcome::kFailed) failures.push_back(FailureRow(jobs[i], results[i]));
        // Only converted maps bring warnings; failed, skipped, not run and interrupted maps add
        // none here.
        if (results[i].outcome != MapResult::Outcome::kConverted) continue;
        const ConversionStats& stats = results[i].stats;
        const QString map = Name(results[i].inMif.empty() ? jobs[i].input : results[i].inMif);
        const std::vector<std::string> texts = ConversionWarnings(stats);
        size_t next = 0;
        // add takes the texts in order, so the three checks below must follow the order in which
        // ConversionWarnings lists these warnings. Example: no Data line, five upright shapes and
        // one other warning give texts of size 3. noData takes texts[0], upright takes texts[1]
        // and adds 5 objects, and the loop passes texts[2] on with the map's name.
        auto add = [&](Shared& shared, uint64_t objects) {
            shared.rows.push_back({map, 0, QStringLiteral("警告: ") + Text(texts.at(next++)), false});
            shared.objects += objects;
        };
        if (!stats.dataLine) add(noData, 0);
        if (BoundsLeft(stats)) add(beyond, 0);
        if (stats.uprightShapes > 0) add(upright, stats.uprightShapes);
        for (; next < texts.size(); ++next) warnings.push_back({map, 0, QStringLiteral("警告: ") + Text(texts[next]), false});
    }
    // A warning held by one map keeps that map's own row; two or more become one row naming the
    // count, with the given text in place of each map's own; none adds nothing. Each row goes to
    // the front, so noData, summed last, ends up first. Example: three maps without a Data line
    // give one row "3 個の地図".
    auto sum = [&](const Shared& shared, const QString& text) {
        if (shared.rows.size() == 1) warnings.insert(warnings.begin(), shared.rows.front());
        if (shared.rows.size() > 1) {
            warnings.insert(warnings.begin(), {QStringLiteral("%1 個の地図").arg(shared.rows.size()), 0,
                                               QStringLiteral("警告: ") + text, false});
        }
    };
    sum(upright, QStringLiteral("RECT・ROUNDRECT・ELLIPSE・ARC・TEXT の %1 個の図形は角だけを回したため直立したままです。"
                                "「図形も回転」で地図とともに回転します")
                     .arg(upright.objects));
    sum(beyond, QStringLiteral("回転後の座標が CoordSys の Bounds を超えています。「Bounds 拡張」で広げて書き出すか、"
                               "他のプログラムで開く前に Bounds を広げてください"));
    sum(noData, QStringLiteral("Data 行がないため、ファイルに地図のオブジェクトがありません"));
    // Failures and skipped folders come first, then every warning.
    failures.insert(failures.end(), warnings.begin(), warnings.end());
    return failures;
}

QString MapSetSummary(const std::vector<MapResult>& results, const std::vector<TreeProblem>& problems) {
    // Skipped maps count as converted, and maps not run or interrupted count as left by a cancel.
    // Example: ten results with seven converted, one failed and two not run give the sentences for
    // 10 and 7, then 1, then 2.
    size_t converted = 0, failed = 0, left = 0;
    for (const MapResult& result : results) {
        switch (result.outcome) {
        case MapResult::Outcome::kConverted:
        case MapResult::Outcome::kSkipped:
            ++converted;
            break;
        case MapResult::Outcome::kFailed:
            ++failed;
            break;
        case MapResult::Outcome::kNotRun:
        case MapResult::Outcome::kInterrupted:
            ++left;
            break;
        }
    }
    QString text = QStringLiteral("%1 個の地図のうち %2 個を変換しました。").arg(results.size()).arg(converted);
    if (failed > 0) text += QStringLiteral("%1 個は変換できませんでした。").arg(failed);
    if (left > 0) text += QStringLiteral("中止したため %1 個は変換していません（出力は元のままです）。").arg(left);
    size_t skipped = 0;
    // Links to folders are warnings rather than skipped folders, so only unreadable folders and
    // link loops add to this count.
    for (const TreeProblem& problem : problems) skipped += problem.kind != TreeProblem::Kind::kLinkToFolder;
    if (skipped > 0) text += QStringLiteral("飛ばしたフォルダーが %1 個あります。").arg(skipped);
    return text;
}

MapSetReportDialog::MapSetReportDialog(const QString& title, const QString& summary,
                                       const std::vector<MapSetReportRow>& rows, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("MapSetReportDialog"));
    setWindowTitle(title);
    auto* text = new QLabel(summary, this);
    text->setObjectName(QStringLiteral("reportSummary"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* table = new QTreeWidget(this);
    table->setObjectName(QStringLiteral("reportTable"));
    table->setRootIsDecorated(false);
    table->setHeaderLabels({QStringLiteral("地図"), QStringLiteral("行"), QStringLiteral("内容")});
    // Every row is also gathered as tab-separated map, line and message, and the copy button's
    // lambda captures this text by value, so the clipboard gets the rows as built here.
    QString copied;
    for (const MapSetReportRow& row : rows) {
        // A line of 0 leaves an empty cell, both in the table and in the copied text.
        const QString line = row.line > 0 ? QString::number(row.line) : QString();
        auto* item = new QTreeWidgetItem(table, {row.map, line, row.message});
        item->setToolTip(0, row.map);
        item->setToolTip(2, row.message);
        copied += row.map + u'\t' + line + u'\t' + row.message + u'\n';
    }
    // Columns stay resizable by the user; the line column is fitted to its numbers and the map
    // column starts 260 pixels wide.
    table->header()->setSectionResizeMode(QHeaderView::Interactive);
    table->resizeColumnToContents(1);
    table->setColumnWidth(0, 260);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* copy = buttons->addButton(QStringLiteral("コピー"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyButton"));
    connect(copy, &QPushButton::clicked, this, [copied] { QApplication::clipboard()->setText(copied); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(table);
    layout->addWidget(buttons);
    resize(640, 320);
}

}  // namespace helmert
