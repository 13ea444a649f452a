#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "mif/line_reader.h"
#include "mif/mif_keywords.h"
#include "transforms/coordinate_transform.h"

namespace helmert {

// The objects of a map read as the rewrite reads them (the same keywords,
// header, collection and object-form rules), for drawing them. Pairs are kept
// as they stand in the file, untransformed: p the first number, q the second.

// How the pairs of one part of an object make a figure.
enum class PartForm {
    kPoints,   // POINT, MULTIPOINT: each pair a point
    kOpen,     // LINE, a PLINE section: a line through the pairs
    kRing,     // a REGION polygon: closed
    kBox,      // RECT, ROUNDRECT, TEXT: the upright box of its two corners
    kEllipse,  // ELLIPSE: inscribed in the upright box of its two corners
    kArc,      // ARC: the part of that ellipse from arcStart to arcEnd
};

struct MapPart {
    PartForm form = PartForm::kPoints;
    size_t begin = 0, end = 0;  // its pairs: object.pairs[begin, end)
};

// One object. A collection is one object whose parts are those of its
// region, polyline and multipoint.
struct MapObject {
    ObjectKind kind = ObjectKind::kNone;
    std::vector<MapPair> pairs;
    std::vector<MapPart> parts;
    // The angles of an ARC in degrees, counter-clockwise from the p axis.
    double arcStart = 0, arcEnd = 0;
    // The corner value of a ROUNDRECT (the format's corner diameter).
    double corner = 0;
    // True when a long part kept only some of its pairs (GeometryOptions).
    bool thinned = false;
};

struct GeometryOptions {
    // A part with more pairs keeps about this many: every k-th pair and its
    // last one. The lines between are read past without their numbers being
    // parsed, so a bad number there goes unnoticed. 0 keeps every pair.
    uint32_t maxPairsPerPart = 0;
};

// Called for every object in file order; the object is reused afterwards.
using ObjectVisitor = std::function<void(const MapObject& object)>;

// Reads the .MIF text from `source` and hands each object to `visit`.
// Returns the objects counted by kind, as the rewrite counts them (the parts
// of a collection are no objects of their own). Throws Error with the
// rewrite's number message for a number it reads and cannot parse; errors of
// `source` and of `visit` pass through.
std::array<uint64_t, kObjectKindCount> ReadMifGeometry(const ByteSource& source, const ObjectVisitor& visit,
                                                       const GeometryOptions& options = {},
                                                       const ProgressCallback& progress = {});

}  // namespace helmert
