#pragma once

#include <string>
#include <string_view>

#include "files/folder_listing.h"
#include "rewrite/mif_rewrite.h"
#include "transforms/rotation.h"

namespace helmert {

// The four file names of a run. The inputs are the input name with its
// extension replaced by ".MIF" and ".MID" in the case of the extension given
// (when that is .mif or .mid in some case), each found by
// ResolveExtensionCase. The outputs are the output name with ".MIF" and
// ".MID" in the case of its own extension when that is .mif or .mid in some
// case; without an extension, in the case of the input .MIF found; otherwise
// in upper case.
struct MapFileNames {
    std::string inMif, inMid, outMif, outMid;
};
MapFileNames DeriveMapFileNames(std::string_view inName, std::string_view outName, FolderListings& listings);

// Converts the map named `inName` (its .MIF and .MID, as DeriveMapFileNames
// finds them) to the pair named `outName`: the .MIF rewritten, the .MID
// copied byte for byte. Both outputs are written in full first and then put
// in place together (CommitOutputPair): a failed or stopped run leaves the
// earlier outputs as they were. An output that is an input, by any link or in
// any case of its extension, is refused with FileError "I/O エラー (32)" naming
// that output, and an
// existing output the user may not write is refused, before anything is
// written. A missing input .MID is no failure: no output .MID is written, and
// one left from an earlier run stays, with a warning in the stats. `progress`
// may throw to stop the run; it is also called during the .MID copy and while
// an input that is a pipe waits for data. `listings`, when given, serves the
// maps of a whole run. Throws Error with the I/O message of the failure, or
// MapFileError naming the input .MIF and the line of a failure of its text, or
// FileError naming the output that could not be written or put in place.
// What the commit cleaned up after a dead run in the output folder is told in
// the stats' warnings (CommitOutputPair).
ConversionStats ConvertMifMid(const ConversionOptions& options, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress = {},
                              FolderListings* listings = nullptr);
// The same for a turn about a centre.
ConversionStats ConvertMifMid(const RotationParameters& parameters, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress = {},
                              FolderListings* listings = nullptr);

}  // namespace helmert
