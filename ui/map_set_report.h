#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "files/map_runner.h"

namespace helmert {

// One line of the report of a set: the map (or folder) concerned, the line
// of its .MIF (0: none), and what happened to it.
struct MapSetReportRow {
    QString map;
    unsigned long long line = 0;
    QString message;
    bool failure = true;  // else a warning on a map that was converted
};

// The report's lines for the maps of `jobs` with their `results` and what
// could not be walked (`problems`): first every map that failed and every
// folder skipped, then the warnings of the maps that were converted; a
// warning that several maps share (no Data line, beyond the Bounds, shapes
// kept upright) is one line with the count of maps.
std::vector<MapSetReportRow> MapSetReportRows(const std::vector<MapJob>& jobs,
                                              const std::vector<MapResult>& results,
                                              const std::vector<TreeProblem>& problems);

// The sentence that opens the report: how many maps were converted, failed
// and (after 中止) left, and how many folders were skipped (not read, or
// a link loop).
QString MapSetSummary(const std::vector<MapResult>& results, const std::vector<TreeProblem>& problems);

// The box at the end of a set with failures or warnings: the summary, and a
// table of the maps (地図, 行, 内容) that "コピー" puts on the clipboard as
// tab-separated lines.
class MapSetReportDialog : public QDialog {
    Q_OBJECT

public:
    MapSetReportDialog(const QString& title, const QString& summary, const std::vector<MapSetReportRow>& rows,
                       QWidget* parent);
};

}  // namespace helmert
