#pragma once

#include <functional>
#include <string>
#include <vector>

#include "files/map_plan.h"
#include "files/mif_conversion.h"

namespace helmert {

// How one map's run ended.
struct MapResult {
    // kSkipped: not run, since its output was up to date (--skip-existing).
    enum class Outcome { kNotRun, kConverted, kFailed, kInterrupted, kSkipped };
    Outcome outcome = Outcome::kNotRun;
    std::string message;  // the failure's message, as the core words it
    std::string failedFile;  // the .MIF whose text failed and the line, when the failure says
    uint64_t failedLine = 0;
    // The output folder that could not be made (then `message` says why).
    std::string unmadeFolder;
    ConversionStats stats;
    double seconds = 0;
    // The .MIF files the map reads and writes, as the conversion finds them.
    std::string inMif, outMif;
};

// Converts one map as ConvertMifMid does; a caller may put a converter of its
// own in its place.
using MapConversion = std::function<ConversionStats(const ConversionOptions& options, const MapJob& job,
                                                    const ProgressCallback& progress, FolderListings& listings)>;

// What the runner asks and tells while it runs. The reports are called on
// the thread that called RunMaps, never two at once; `stopRequested` on the
// maps' threads, at each of their progress reports and before each map.
struct RunObserver {
    // A map has ended (converted, failed or interrupted).
    std::function<void(size_t index, const MapResult& result)> mapEnded;
    // About every quarter of a second: maps ended so far, .MIF bytes read so
    // far by all maps, seconds since the start.
    std::function<void(size_t mapsEnded, uint64_t bytesRead, double seconds)> tick;
    // True once the run should stop. It may wait (to hold the maps where
    // they are, putting no output in place) and must be safe to call from
    // several threads at once. Empty: the run is never stopped.
    std::function<bool()> stopRequested;
    // Empty: ConvertMifMid.
    MapConversion convert;
};

// Converts every map of `jobs` with `options`, using up to `threads`
// threads in all: maps run side by side first; a map that starts when no
// other waits takes the threads no running map uses, for its blocks. Each
// map is independent: a failure ends only its own run. A job that asks for
// it has its output's folder made first. Once a stop is requested no further
// map starts and running maps end as interrupted, leaving their outputs
// untouched. The maps find their files through `listings`.
std::vector<MapResult> RunMaps(const ConversionOptions& options, const std::vector<MapJob>& jobs,
                               unsigned threads, const RunObserver& observer, FolderListings& listings);

}  // namespace helmert
