#pragma once

#include <string>
#include <string_view>

#include "mif_rewrite.h"
#include "rotation.h"

namespace helmert {

// The four file names of a run: the input and output names with their
// extension replaced by ".MIF" and ".MID".
struct MapFileNames {
    std::string inMif, inMid, outMif, outMid;
};
MapFileNames DeriveMapFileNames(std::string_view inName, std::string_view outName);

// Converts the map named `inName` (its .MIF and .MID, found also when their
// extensions differ only in case) to the pair named `outName`: the .MIF
// rewritten, the .MID copied byte for byte. Both outputs are written in full
// first and then put in place together (CommitOutputPair): a failed or
// stopped run leaves the earlier outputs as they were. An existing output the
// user may not write is refused before anything is written. A missing input
// .MID is no failure: no output .MID is written, and one left from an earlier
// run stays, with a warning in the stats. `progress` may throw to stop the
// run; it is also called during the .MID copy and while an input that is a
// pipe waits for data. Throws Error with the I/O or number message of the
// failure.
ConversionStats ConvertMifMid(const ConversionOptions& options, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress = {});
// The same for a turn about a centre.
ConversionStats ConvertMifMid(const RotationParameters& parameters, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress = {});

}  // namespace helmert
