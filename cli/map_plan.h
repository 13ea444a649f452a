#pragma once

#include <string>
#include <vector>

#include "files/folder_listing.h"
#include "files/map_plan.h"

namespace helmert {

// FindMapClash told as a sentence, or the empty text when the maps do not
// clash.
std::string FindOutputClash(const std::vector<MapJob>& jobs, bool checkOwnInput, FolderListings& listings);

// Why a name given for a map cannot be one: only MIF/MID pairs are read and
// written, so a name must end in .MIF or .MID (in any case) or have no
// extension; "town.gpkg" would otherwise read the town.MIF beside it. Returns
// the sentence to show, or the empty text for a good name. `output`: the
// name is that of an output.
std::string MapNameProblem(const std::string& name, bool output);

// Checks that a file `path` that the run writes besides the maps (the
// preview, named by `option`) or appends to (the log) is none of the files the
// maps read or write, nor one of `otherInputs` (the settings and
// control-point files), comparing after resolving links and in any case of
// the extension. Returns a sentence naming the clash, or the empty text.
std::string FindFileClash(const std::vector<MapJob>& jobs, const std::vector<std::string>& otherInputs,
                          const std::string& option, const std::string& path, FolderListings& listings);

}  // namespace helmert
