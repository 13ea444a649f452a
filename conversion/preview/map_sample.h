#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "preview/mif_geometry.h"

namespace helmert {

// The extent of a set of pairs; empty until the first pair.
struct Extent {
    double minP = 0, maxP = 0, minQ = 0, maxQ = 0;
    bool empty = true;

    void Add(double p, double q) {
        if (empty) {
            minP = maxP = p;
            minQ = maxQ = q;
            empty = false;
            return;
        }
        if (p < minP) minP = p;
        if (p > maxP) maxP = p;
        if (q < minQ) minQ = q;
        if (q > maxQ) maxQ = q;
    }
    void Add(const Extent& other) {
        if (other.empty) return;
        Add(other.minP, other.minQ);
        Add(other.maxP, other.maxQ);
    }
};

// How much of a map a sample keeps at most.
struct SampleLimits {
    size_t maxPairs = 200000;
    size_t maxObjects = 50000;
    uint32_t maxPairsPerPart = 2000;
};

// A bounded sample of a map's objects, for drawing it. Objects are kept
// whole until a limit is reached; then every k-th pair of each long part
// (and its last pair) and, when there are too many objects, every j-th
// object, k and j doubling as the map goes on. Memory stays bounded by the
// limits whatever the size of the map.
class MapSample {
public:
    struct Object {
        ObjectKind kind;
        size_t partsBegin, partsEnd;  // in Parts()
        double arcStart, arcEnd;
        double corner;  // of a ROUNDRECT
    };

    explicit MapSample(const SampleLimits& limits = {}) : m_limits(limits) {}

    void Add(const MapObject& object);
    const SampleLimits& Limits() const { return m_limits; }

    const std::vector<Object>& Objects() const { return m_objects; }
    // Parts whose begin and end index Pairs().
    const std::vector<MapPart>& Parts() const { return m_parts; }
    const std::vector<MapPair>& Pairs() const { return m_pairs; }
    // The objects added, kept or not.
    uint64_t ObjectsSeen() const { return m_seen; }
    // True when objects or pairs were left out.
    bool Thinned() const { return m_objectStride > 1 || m_pairStride > 1 || m_partThinned; }
    // The extent of every pair added, also of objects left out.
    const Extent& Bounds() const { return m_extent; }

private:
    void ThinPairs();
    void ThinObjects();

    SampleLimits m_limits;
    std::vector<Object> m_objects;
    std::vector<uint64_t> m_objectIndex;  // each kept object's place among those seen
    std::vector<MapPart> m_parts;
    std::vector<MapPair> m_pairs;
    uint64_t m_seen = 0;
    uint64_t m_objectStride = 1;
    size_t m_pairStride = 1;
    bool m_partThinned = false;
    Extent m_extent;
};

// Called now and then while a map is read: the sample so far and the bytes
// of the .MIF read.
using SampleProgress = std::function<void(const MapSample& sample, uint64_t bytesRead)>;

// Reads the .MIF text from `source` into `sample`, parts thinned as they are
// read so that no single object takes more memory than the limits allow.
// Calls `progress` (on the calling thread, between reads) at most every
// `interval`. Returns false as soon as `stop` is requested (the sample then
// holds what was read so far), true at the end of the input. Throws Error as
// ReadMifGeometry does.
bool SampleMap(const ByteSource& source, MapSample& sample, std::stop_token stop,
               std::chrono::milliseconds interval = std::chrono::milliseconds(500),
               const SampleProgress& progress = {});

}  // namespace helmert
