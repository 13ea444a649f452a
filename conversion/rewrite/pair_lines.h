#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "transforms/coordinate_transform.h"

namespace helmert {

struct ConversionStats;

// The room a written pair line may take at the output, scratch included.
constexpr size_t kPairLineRoom = 96;
// The most lines one call of RewritePlainPairLines takes.
constexpr size_t kPairBatch = 64;

// The common pair line, two plain decimals (ReadPlainDecimal) parted by
// spaces, after optional blanks and before optional text that a space
// starts; false for every other form, which the token rules then read.
bool ReadPlainPair(std::string_view line, double& p, double& q);

// Writes the coordinate fields of `first` and `second` at `out` as
// WriteCoordinatePair writes them, straight into place without a staging
// buffer, and moves `out` to their end; `out` must have room for
// kPairLineRoom bytes, which may hold scratch beyond the fields. False,
// writing nothing, where WriteCoordinatePair is false or either value lies
// beyond 10^(15 - decimals) in magnitude: the general writer serves those.
bool WritePairInPlace(char*& out, double first, double second, int decimals);

// The shapes of the pair lines that RewritePlainPairLines read last, kept by
// its caller from one call to the next: a line of a shape held is read by
// that shape's pattern, without finding its numbers again. Whatever shapes
// they hold, the lines read are the same; new ones hold none.
class PairLineShapes {
public:
    PairLineShapes();
    ~PairLineShapes();
    PairLineShapes(const PairLineShapes&) = delete;
    PairLineShapes& operator=(const PairLineShapes&) = delete;

    struct Held;
    Held& held() { return *m_held; }

private:
    std::unique_ptr<Held> m_held;
};

// Rewrites the plain pair lines at the start of `input`, each ending in CR
// LF, LF or CR (a CR at the very end counts as a break only when
// `inputEnds`), up to `maxLines` (at most kPairBatch) of them: every pair
// through `transform`, written with `decimals` as the rewrite writes it,
// CR LF after each line, with `out` moved to the end of what was written
// (room for kPairLineRoom bytes a line). Stops before the first line that
// is not a plain pair line, is not whole in `input`, or whose values the
// fast writer does not take; that line is left to the general rules.
// Adds the pairs and their extent to `stats`. Returns the bytes of input
// taken and sets `lines` to their number. `shapes` are those of the lines
// that the caller's earlier calls read.
size_t RewritePlainPairLines(const CoordinateTransform& transform, int decimals, std::string_view input,
                             bool inputEnds, size_t maxLines, char*& out, ConversionStats& stats, size_t& lines,
                             PairLineShapes& shapes);

}  // namespace helmert
