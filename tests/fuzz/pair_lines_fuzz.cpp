// Fuzzes the batched rewrite of plain pair lines against the general path:
// the same map, transform and decimals (taken from the input's first bytes),
// read in chunks of a size the input also chooses, must give the same bytes,
// the same stats and the same message in both.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "error.h"
#include "mif_rewrite.h"

namespace {

struct Run {
    std::string output;
    std::string message;
    bool ok = false;
    helmert::ConversionStats stats;
};

Run Rewrite(helmert::ConversionOptions options, bool fast, std::string_view input, size_t chunk) {
    options.fastPairLines = fast;
    Run run;
    size_t position = 0;
    try {
        helmert::RewriteMif(
            options,
            [&](char* buffer, size_t size) {
                const size_t count = std::min({size, chunk, input.size() - position});
                std::memcpy(buffer, input.data() + position, count);
                position += count;
                return count;
            },
            [&](const char* data, size_t size) { run.output.append(data, size); }, run.stats);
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
    options.exactShapes = (data[3] & 1) != 0 && !options.decimals;
    const size_t chunk = size_t{1} + (data[3] >> 1) * 37;
    const std::string_view map(reinterpret_cast<const char*>(data) + 4, size - 4);

    const Run fast = Rewrite(options, true, map, chunk);
    const Run general = Rewrite(options, false, map, chunk);
    if (fast.ok != general.ok || fast.message != general.message) Fail("message");
    if (fast.output != general.output) Fail("bytes");
    const helmert::ConversionStats& a = fast.stats;
    const helmert::ConversionStats& b = general.stats;
    if (a.pairs != b.pairs || a.lines != b.lines || a.objects != b.objects || a.mifBytesRead != b.mifBytesRead ||
        a.mifBytesWritten != b.mifBytesWritten || a.decimals != b.decimals || a.uprightShapes != b.uprightShapes)
        Fail("counts");
    if (a.pairs > 0 && (!Same(a.minFirst, b.minFirst) || !Same(a.maxFirst, b.maxFirst) ||
                        !Same(a.minSecond, b.minSecond) || !Same(a.maxSecond, b.maxSecond)))
        Fail("extent");
    return 0;
}
