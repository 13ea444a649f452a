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
    for (size_t i = 0; i < results.size() && i < jobs.size(); ++i) {
        if (results[i].outcome == MapResult::Outcome::kFailed) failures.push_back(FailureRow(jobs[i], results[i]));
        if (results[i].outcome != MapResult::Outcome::kConverted) continue;
        const QString map = Name(results[i].inMif.empty() ? jobs[i].input : results[i].inMif);
        for (const std::string& warning : ConversionWarnings(results[i].stats)) {
            warnings.push_back({map, 0, QStringLiteral("警告: ") + Text(warning), false});
        }
    }
    failures.insert(failures.end(), warnings.begin(), warnings.end());
    return failures;
}

QString MapSetSummary(const std::vector<MapResult>& results, const std::vector<TreeProblem>& problems) {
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
    QString copied;
    for (const MapSetReportRow& row : rows) {
        const QString line = row.line > 0 ? QString::number(row.line) : QString();
        auto* item = new QTreeWidgetItem(table, {row.map, line, row.message});
        item->setToolTip(0, row.map);
        item->setToolTip(2, row.message);
        copied += row.map + u'\t' + line + u'\t' + row.message + u'\n';
    }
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
