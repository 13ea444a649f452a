/*
 * Sends a MIF rewrite either to the block path, when more than one thread is asked for, or to a
 * single MifRewriter. In the single case, one LineReader feeds the rewriter, adding the bytes it
 * reads to stats.mifBytesRead, and the rewriter runs to the end of the input.
 */
#include "rewrite/mif_rewrite.h"

#include "rewrite/block_rewrite.h"
#include "rewrite/mif_rewriter.h"

namespace helmert {

void RewriteMif(const ConversionOptions& options, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress) {
    if (options.threads > 1) {
        RewriteMifInBlocks(options, source, sink, stats, progress);
        return;
    }
    LineReader reader(source, progress, stats.mifBytesRead);
    MifRewriter rewriter(options, reader, sink, stats);
    rewriter.Run();
}

void RewriteMif(const RotationParameters& parameters, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress) {
    // The turn alone makes the options, every other setting left at its default, and then takes
    // the same path.
    RewriteMif(ConversionOptions{TransformFromRotation(parameters), std::nullopt}, source, sink, stats, progress);
}

}  // namespace helmert
