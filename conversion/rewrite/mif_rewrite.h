#pragma once

#include "mif/line_reader.h"
#include "rewrite/conversion_options.h"
#include "transforms/rotation.h"

namespace helmert {

// Rewrites a .MIF text from `source` to `sink`, passing every coordinate pair
// of its objects through the options' transform. Lines may end in CR LF, LF
// or CR; each input line gives one output line ending in CR LF; a 0x1A byte
// ends the input. Coordinates are written with the options' decimals or
// those of the unit of the header's CoordSys clause. Throws MapFileError,
// naming the line, with the number message of the first text that must be a
// number and is not, and Error with the message of a failing source or
// sink. `stats` is added to.
void RewriteMif(const ConversionOptions& options, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress = {});
// The same for a turn about a centre.
void RewriteMif(const RotationParameters& parameters, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress = {});

}  // namespace helmert
