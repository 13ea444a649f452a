#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rotation.h"

namespace helmert {

// The object types a map file can hold, in the order the counts are kept.
enum class ObjectKind {
    kNone, kPoint, kLine, kPline, kRegion, kArc, kText, kRect, kRoundRect, kEllipse,
    kMultiPoint, kCollection, kCount
};
constexpr size_t kObjectKindCount = static_cast<size_t>(ObjectKind::kCount);

// The keyword of `kind` in upper case ("REGION").
const char* ObjectKindName(ObjectKind kind);

// What one run found and wrote.
struct ConversionStats {
    std::array<uint64_t, kObjectKindCount> objects{};
    uint64_t pairs = 0;         // coordinate pairs rotated
    uint64_t lines = 0;         // input .MIF lines
    uint64_t mifBytesRead = 0;
    uint64_t mifBytesWritten = 0;
    uint64_t midBytes = 0;      // bytes of .MID copied
    bool midCopied = false;
    // The rotated extent of every rewritten coordinate pair (first and second
    // numbers), valid when `pairs` > 0.
    double minFirst = 0, maxFirst = 0, minSecond = 0, maxSecond = 0;
    // The CoordSys header text (its line and a following Bounds line), empty
    // when the map has none.
    std::string coordSys;
};

// A source of bytes: returns how many it placed in `buffer` (0 at the end),
// throws Error on a read failure.
using ByteSource = std::function<size_t(char* buffer, size_t size)>;
// A sink of bytes: writes all of them or throws Error.
using ByteSink = std::function<void(const char* data, size_t size)>;
// Called now and then with the number of .MIF bytes read so far.
using ProgressCallback = std::function<void(uint64_t bytesRead)>;

// Rewrites a .MIF text from `source` to `sink`, rotating every coordinate pair
// of its objects with `parameters`. Lines may end in CR LF, LF or CR; each
// input line gives one output line ending in CR LF; a 0x1A byte ends the input.
// Throws Error with the number message of the first text that must be a
// number and is not. `stats` is added to.
void RewriteMif(const RotationParameters& parameters, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress = {});

// Takes the first space-separated token off `text` after trimming it
// (characters 0-32 at either end); `text` becomes the trimmed rest.
std::string SplitToken(std::string& text);
std::string_view SplitToken(std::string_view& text);

// The four file names of a run: the input and output names with their
// extension replaced by ".MIF" and ".MID".
struct MapFileNames {
    std::string inMif, inMid, outMif, outMid;
};
MapFileNames DeriveMapFileNames(std::string_view inName, std::string_view outName);

// Converts the map named `inName` (its .MIF and .MID, found also when their
// extensions differ only in case) to the pair named `outName`: the .MIF
// rotated, the .MID copied byte for byte. Both outputs are written to
// temporary files beside their targets and moved into place only when the
// whole run succeeded. A missing input .MID is no failure (no output .MID is
// written). Throws Error with the I/O or number message of the failure.
ConversionStats ConvertMifMid(const RotationParameters& parameters, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress = {});

}  // namespace helmert
