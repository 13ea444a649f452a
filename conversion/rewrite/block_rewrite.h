#pragma once

#include <cstddef>

#include "mif/line_reader.h"
#include "rewrite/conversion_options.h"

namespace helmert {

// RewriteMif on up to options.threads threads: the Data section is cut into
// blocks at lines that begin with an object's keyword; each block is
// rewritten on its own from the state between objects, and taken only when
// the rewriter of the blocks before it reaches its first line between two
// objects; otherwise that rewriter goes on through it. The output, the stats
// and the failures are those of one thread. `blockSize`, when not 0, is the
// size of the blocks read, for tests; a line may make a block longer.
void RewriteMifInBlocks(const ConversionOptions& options, const ByteSource& source, const ByteSink& sink,
                        ConversionStats& stats, const ProgressCallback& progress, size_t blockSize = 0);

}  // namespace helmert
