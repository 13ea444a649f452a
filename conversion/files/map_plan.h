#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/folder_listing.h"
#include "files/map_tree.h"

namespace helmert {

// One map to convert: the names passed to ConvertMifMid.
struct MapJob {
    std::string input;
    std::string output;
    bool makeFolder = false;  // the output's folder is made when missing
};

// The output name of `input` (any of its names: base, .MIF or .MID): its base
// name, without extension, in `outputDir` when given, else beside the input,
// followed by `suffix` and the extension of the input .MIF found, in its case.
std::string OutputNameFor(const std::string& input, const std::optional<std::string>& outputDir,
                          const std::string& suffix, FolderListings& listings);

// The maps of a run over folder trees: every map under each folder of
// `names`, written under the same path relative to that folder in
// `outputDir` (folders made as needed), with `suffix` appended to its base
// name; a name that is no folder is a map, written into `outputDir` itself.
// The folder `outputDir` is left out of the walk. What could not be walked
// is in `problems`, a folder named that cannot be read too.
struct TreeJobs {
    std::vector<MapJob> jobs;
    std::vector<TreeProblem> problems;
};
TreeJobs TreeMapJobs(const std::vector<std::string>& names, const std::string& outputDir, const std::string& suffix,
                     FolderListings& listings);

// True when the map's output pair exists and is not older than its input
// pair: the output .MIF, and the output .MID where the input has a .MID,
// each modified no earlier than the later of the input files.
bool OutputUpToDate(const MapJob& job, FolderListings& listings);

// Two maps of a run that would touch each other's files: `first` and
// `second` index the jobs, `file` is the output name concerned.
struct MapClash {
    enum class Kind {
        kSameOutput,     // `first` and `second` would both write `file`
        kOutputIsInput,  // `first` would write `file`, an input of `second` (maybe `first` itself)
    };
    Kind kind;
    size_t first;
    size_t second;
    std::string file;
};

// Checks that the maps can run at once without touching each other: no two
// maps write the same file, and no map writes a file that another map (or,
// when `checkOwnInput`, the map itself) reads. Names are those that
// ConvertMifMid derives, compared after resolving links and ignoring the case
// of their extensions, so two spellings of one file collide. Returns the
// first clash, in the order of the jobs, or nothing.
std::optional<MapClash> FindMapClash(const std::vector<MapJob>& jobs, bool checkOwnInput, FolderListings& listings);

// A key equal for two names exactly when they lead to the same file: the
// device and inode of an existing file, otherwise the absolute path with its
// existing part's links resolved (a link that leads nowhere yet stands for
// the file writing through it would create).
std::string FileKey(const std::string& path, FolderListings& listings);

// The maps of `inputs`, one each, in the order given: names that lead to the
// same input pair (both files of a pair, as a shell pattern gives them) are
// one map, under the first of its names.
std::vector<std::string> DistinctMaps(const std::vector<std::string>& inputs, FolderListings& listings);

// The sizes in bytes of a map's two input files, as found by the conversion;
// 0 for a file that is missing or not a regular file (a pipe).
struct InputSizes {
    uint64_t mif = 0;
    uint64_t mid = 0;
};
InputSizes MapInputSizes(const MapJob& job, FolderListings& listings);

}  // namespace helmert
