/*
 * Builds a set of maps from names chosen in the window, and plans where each of them is written.
 * FindMapSet makes each name absolute, keeps folders whole and reduces each map file to its .MIF.
 * The names of the resulting set feed PlanMapSet, which turns them into jobs with TreeMapJobs and
 * refuses the plan when one map's output clashes with an output or an input.
 */
#include "map_set.h"

#include <QFile>
#include <QFileInfo>
#include <set>

#include "base/error.h"
#include "files/file_names.h"
#include "files/map_tree.h"
#include "files/mif_conversion.h"
#include "platform/file_io.h"

namespace helmert {
namespace {

std::string Quoted(const std::string& name) { return "「" + name + "」"; }

}  // namespace

MapSet FindMapSet(const QStringList& names) {
    MapSet set;
    FolderListings listings;
    std::set<std::string> seen;  // the pairs named, once each
    for (const QString& name : names) {
        const std::string path = QFile::encodeName(QFileInfo(name).absoluteFilePath()).toStdString();
        const FileStatus status = StatusOf(path);
        if (status.kind == FileStatus::Kind::kFolder) {
            const MapTree tree = FindMapsInTree(path);
            // A folder with neither maps nor problems is dropped; one holding only problems stays
            // in names with no map counted, so that its problems show up when the set is planned.
            if (tree.maps.empty() && tree.problems.empty()) continue;
            // firstMap comes from whichever name yields a map first, in the order given, whether
            // that name is a folder or a file.
            if (set.firstMap.empty() && !tree.maps.empty()) set.firstMap = tree.maps.front().path;
            set.mapCount += tree.maps.size();
            set.names.push_back(path);
        } else if (status.Exists() && IsMapExtension(Extension(path))) {
            // Either file of a pair leads to the same .MIF, so naming town.MIF and then town.MID
            // inserts one key, skips the second at the check below, and leaves mapCount at 1.
            const std::string inMif = DeriveMapFileNames(path, path, listings).inMif;
            if (!seen.insert(FileKey(inMif, listings)).second) continue;
            if (set.firstMap.empty()) set.firstMap = inMif;
            ++set.mapCount;
            set.names.push_back(inMif);
        }
    }
    return set;
}

QString MapSetText(const MapSet& set) {
    const QString first = QFileInfo(QFile::decodeName(QByteArray::fromStdString(set.firstMap))).fileName();
    if (set.mapCount == 1) return QStringLiteral("1 個の地図（%1）").arg(first);
    return QStringLiteral("%1 個の地図（%2 ほか）").arg(set.mapCount).arg(first);
}

TreeJobs PlanMapSet(const MapSet& set, const std::string& outputFolder, FolderListings& listings) {
    // The empty folder is refused before StatusOf is asked about it.
    if (outputFolder.empty()) throw Error("出力先のフォルダーを指定してください");
    const FileStatus status = StatusOf(outputFolder);
    // A folder that does not exist yet passes this check; only an existing entry that is no folder
    // is refused.
    if (status.Exists() && status.kind != FileStatus::Kind::kFolder) {
        throw Error("出力先" + Quoted(outputFolder) + "はフォルダーではありません");
    }
    TreeJobs plan = TreeMapJobs(set.names, outputFolder, "", listings);
    if (plan.jobs.empty()) throw Error("変換する地図（.MIF）が見つかりません");
    // The clash holds two indices into plan.jobs. When they are equal, the map's output is its own
    // input. Otherwise, the first map's output is either another map's output or the second map's
    // input.
    if (const auto clash = FindMapClash(plan.jobs, true, listings)) {
        const std::string& first = plan.jobs[clash->first].input;
        const std::string& second = plan.jobs[clash->second].input;
        if (clash->kind == MapClash::Kind::kSameOutput) {
            throw Error(Quoted(first) + "と" + Quoted(second) + "がどちらも " + clash->file +
                        " を書くため、変換できません");
        }
        if (clash->first == clash->second) {
            throw Error(Quoted(first) + "の出力 " + clash->file + " はその入力と同じファイルのため、変換できません");
        }
        throw Error(Quoted(first) + "の出力 " + clash->file + " は" + Quoted(second) +
                    "の入力のため、変換できません");
    }
    return plan;
}

}  // namespace helmert
