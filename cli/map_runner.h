#pragma once

#include <functional>
#include <string>
#include <vector>

#include "files/mif_conversion.h"
#include "map_plan.h"
#include "transforms/rotation.h"

namespace helmert {

// How one map's run ended.
struct MapResult {
    enum class Outcome { kNotRun, kConverted, kFailed, kInterrupted };
    Outcome outcome = Outcome::kNotRun;
    std::string message;  // the failure's message
    std::string failedFile;  // the .MIF whose text failed and the line, when the failure says
    uint64_t failedLine = 0;
    ConversionStats stats;
    double seconds = 0;
};

// Reports from the runner, called on the thread that called RunMaps, never
// two at once.
struct RunObserver {
    // A map has ended (converted, failed or interrupted).
    std::function<void(size_t index, const MapResult& result)> mapEnded;
    // About every quarter of a second: maps ended so far, .MIF bytes read so
    // far by all maps, seconds since the start.
    std::function<void(size_t mapsEnded, uint64_t bytesRead, double seconds)> tick;
};

// Makes SIGINT, SIGTERM and SIGHUP ask running maps to stop (their outputs
// stay as they were) and ignores SIGPIPE, so that a closed output shows as a
// write error. A second signal ends the program at once.
void InstallStopSignals();

// The signal that asked to stop, or 0.
int StopSignal();

// Converts every map of `jobs` with `options`, using up to `threads`
// threads in all: maps run side by side first; a map that starts when no
// other waits takes the threads no running map uses, for its blocks. Each map is independent: a failure ends only its own run. After a stop
// signal no further map starts and running maps end as interrupted, leaving
// their outputs untouched. The maps find their files through `listings`.
std::vector<MapResult> RunMaps(const ConversionOptions& options, const std::vector<MapJob>& jobs,
                               unsigned threads, const RunObserver& observer, FolderListings& listings);

// The number of processors this process may run on, at least 1.
unsigned AvailableProcessors();

}  // namespace helmert
