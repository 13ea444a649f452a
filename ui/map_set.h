#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "files/folder_listing.h"
#include "files/map_plan.h"

namespace helmert {

// Maps chosen together, by a Browse of several files or a drop of maps and
// folders: the names as given and what was found in them when they were
// chosen.
struct MapSet {
    std::vector<std::string> names;  // maps (either file of a pair) and folders
    size_t mapCount = 0;             // the maps in them, those below the folders counted
    std::string firstMap;            // the first of those maps
};

// The set of `names`: files that are no .MIF or .MID and names that do not
// exist are left out, both files of one pair count once; a folder brings
// every map below it. Throws Error when a folder named cannot be read.
MapSet FindMapSet(const QStringList& names);

// What the input field shows for `set`: "3 個の地図（town.MIF ほか）".
QString MapSetText(const MapSet& set);

// The maps of `set` and where each is written: a map named alone goes into
// `outputFolder` under its own file name, a map found below a folder under
// its path relative to that folder. Checks what a run of one map checks, for
// all at once: the folder is given and is no file, there is a map to
// convert, and no map writes what another writes or reads (nor its own
// input). Throws Error with the message to show when a check fails. What
// could not be walked is in `problems`.
TreeJobs PlanMapSet(const MapSet& set, const std::string& outputFolder, FolderListings& listings);

}  // namespace helmert
