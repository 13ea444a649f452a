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
// rewritten, the .MID copied byte for byte. Both outputs are written to
// temporary files beside their targets and moved into place only when the
// whole run succeeded. A missing input .MID is no failure (no output .MID is
// written). Throws Error with the I/O message of the failure, or
// MapFileError naming the input .MIF and the line of a failure of its text.
ConversionStats ConvertMifMid(const ConversionOptions& options, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress = {});
// The same for a turn about a centre.
ConversionStats ConvertMifMid(const RotationParameters& parameters, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress = {});

}  // namespace helmert
