// Fuzzes the batched rewrite of plain pair lines against the general path,
// and one thread against blocks on two: the same map, transform and decimals
// (taken from the input's first bytes), read in chunks and blocks of sizes
// the input also chooses, must give the same bytes, the same stats and the
// same message in every way.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "curve_count.h"
#include "rewrite/block_rewrite.h"
#include "rewrite/mif_rewrite.h"

namespace {

struct Run {
    std::string output;
    std::string message;
    bool ok = false;
    helmert::ConversionStats stats;
};

// With `blockSize` 0 on one thread, else on two in blocks of about that size.
Run Rewrite(helmert::ConversionOptions options, bool fast, std::string_view input, size_t chunk,
            size_t blockSize = 0) {
    options.fastPairLines = fast;
    Run run;
    size_t position = 0;
    const helmert::ByteSource source = [&](char* buffer, size_t size) {
        const size_t count = std::min({size, chunk, input.size() - position});
        std::memcpy(buffer, input.data() + position, count);
        position += count;
        return count;
    };
    const helmert::ByteSink sink = [&](const char* data, size_t size) { run.output.append(data, size); };
    try {
        if (blockSize == 0) {
            helmert::RewriteMif(options, source, sink, run.stats);
        } else {
            options.threads = 2;
            helmert::RewriteMifInBlocks(options, source, sink, run.stats, {}, blockSize);
        }
        run.ok = true;
    } catch (const helmert::Error& error) {
        run.message = error.what();
    }
    return run;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "paths differ: %s\n", what);
    std::abort();
}

// Doubles compared by their bits: even the sign of a zero must agree.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Fails unless `run` wrote and counted what `general` did. A failed run in
// blocks may have written less before its failure; past an end-of-file byte
// it may have read more (`bytesRead` false).
void Compare(const Run& run, const Run& general, bool blocks, bool bytesRead) {
    if (run.ok != general.ok || run.message != general.message) Fail("message");
    if (blocks && !run.ok) return;
    if (run.output != general.output) Fail("bytes");
    const helmert::ConversionStats& a = run.stats;
    const helmert::ConversionStats& b = general.stats;
    if (a.pairs != b.pairs || a.lines != b.lines || a.objects != b.objects ||
        (bytesRead && a.mifBytesRead != b.mifBytesRead) || a.mifBytesWritten != b.mifBytesWritten ||
        a.decimals != b.decimals || a.uprightShapes != b.uprightShapes || a.warnings != b.warnings)
        Fail("counts");
    if (a.pairs > 0 && (!Same(a.minFirst, b.minFirst) || !Same(a.maxFirst, b.maxFirst) ||
                        !Same(a.minSecond, b.minSecond) || !Same(a.maxSecond, b.maxSecond)))
        Fail("extent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    helmert::ConversionOptions options;
    // The turn, about a centre that keeps the numbers near or far from 0.
    const double angle = static_cast<int8_t>(data[0]) * 0.0371;
    options.transform.a = std::cos(angle);
    options.transform.b = std::sin(angle);
    options.transform.centreP = options.transform.originP = (data[1] & 0x0F) * 12345.678;
    options.transform.centreQ = options.transform.originQ = (data[1] >> 4) * -2345.5;
    // Decimals: the map's own, or 0 to 15.
    if (data[2] < 16 * 12) options.decimals = data[2] % 16;
    // Exact shapes at the map's decimals only: at 15 decimals a large arc
    // takes the most vertices a turn may have, too slow for fuzzing.
    const size_t chunk = size_t{1} + (data[3] >> 1) * 37;
    const std::string_view map(reinterpret_cast<const char*>(data) + 4, size - 4);
    options.exactShapes = (data[3] & 1) != 0 && !options.decimals && CurveWordCount(map) <= kMostCurvesForExactShapes;

    const Run general = Rewrite(options, false, map, chunk);
    const Run fast = Rewrite(options, true, map, chunk);
    Compare(fast, general, false, true);
    // Blocks of 24 bytes and up: many guesses, some of them wrong. Past an
    // end-of-file byte the bytes read depend on the reads.
    const size_t blockSize = 24 + (data[1] ^ data[3]) % 200;
    const bool endByte = map.find('\x1A') != std::string_view::npos;
    Compare(Rewrite(options, true, map, chunk, blockSize), general, true, !endByte);
    return 0;
}
