#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace helmert {

// Where a run stands, for the progress line.
struct Progress {
    size_t mapsEnded = 0;
    size_t maps = 0;
    uint64_t bytesDone = 0;   // input bytes (.MIF and .MID) dealt with so far
    uint64_t bytesTotal = 0;  // all input bytes; 0 when unknown (pipes)
    double seconds = 0;       // since the start
};

// The progress line's text for a terminal `columns` wide: the share of all
// input bytes done, MB/s, the time left and the maps done, as many of them as
// fit in columns - 1 display columns (so that the line never wraps), in the
// language of the messages.
std::string ProgressText(const Progress& progress, int columns);

// The number of terminal columns `text` (UTF-8) takes: 2 for wide East Asian
// characters, 1 for others.
size_t DisplayWidth(const std::string& text);

}  // namespace helmert
