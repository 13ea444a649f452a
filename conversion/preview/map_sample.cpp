/*
 * Builds a bounded MapSample from a .MIF reader: SampleMap passes each object the reader yields to
 * Add, which widens the extent by every pair but keeps only objects whose index is a multiple of
 * the object stride, and within them the pairs KeepPair chooses under the pair stride. When a
 * limit is passed, ThinPairs and ThinObjects double a stride and compact the flat arrays, so each
 * kept object's parts stay contiguous in m_parts and each part's pairs in m_pairs. A stop request
 * leaves the reader by throwing Stopped from the progress callback.
 */
#include "preview/map_sample.h"

namespace helmert {
namespace {

// Boxes, ellipses and arcs need both corners; lines keep their ends.
bool KeepPair(size_t i, size_t count, size_t stride, PartForm form) {
    // Box, ellipse and arc parts keep every pair; other parts keep index 0, each stride-th index
    // and the last: 10 pairs at stride 4 keep 0, 4, 8 and 9.
    if (form == PartForm::kBox || form == PartForm::kEllipse || form == PartForm::kArc) return true;
    return i % stride == 0 || i + 1 == count;
}

// Thrown from inside the reader to leave it when a stop is requested.
struct Stopped {};

}  // namespace

void MapSample::Add(const MapObject& object) {
    for (const MapPair& pair : object.pairs) m_extent.Add(pair.p, pair.q);
    if (object.thinned) m_partThinned = true;
    // The extent and the seen count include every object, kept or not; an object is kept only when
    // its index is a multiple of the current stride.
    const uint64_t index = m_seen++;
    if (index % m_objectStride != 0) return;

    // Both part bounds start at the current part count; partsEnd is set once this object's parts
    // are appended.
    Object kept{object.kind, m_parts.size(), m_parts.size(), object.arcStart, object.arcEnd, object.corner};
    for (const MapPart& part : object.parts) {
        MapPart added{part.form, m_pairs.size(), m_pairs.size()};
        const size_t count = part.end - part.begin;
        for (size_t i = 0; i < count; ++i) {
            if (KeepPair(i, count, m_pairStride, part.form)) m_pairs.push_back(object.pairs[part.begin + i]);
        }
        added.end = m_pairs.size();
        m_parts.push_back(added);
    }
    kept.partsEnd = m_parts.size();
    m_objects.push_back(kept);
    m_objectIndex.push_back(index);

    if (m_objects.size() > m_limits.maxObjects) ThinObjects();
    while (m_pairs.size() > m_limits.maxPairs) {
        // Many short parts hardly thin: then fewer objects must do.
        const size_t before = m_pairs.size();
        ThinPairs();
        // A pass that removed less than a quarter of the pairs is followed by object thinning:
        // 1000 pairs thinned to 800 leave 800 > 750, so objects are halved too. With one object
        // left the loop gives up.
        if (m_pairs.size() > before - before / 4) {
            if (m_objects.size() <= 1) break;
            ThinObjects();
        }
    }
}

void MapSample::ThinPairs() {
    m_pairStride *= 2;
    size_t to = 0;
    for (MapPart& part : m_parts) {
        const size_t count = part.end - part.begin;
        const size_t begin = to;
        for (size_t i = 0; i < count; ++i) {
            // Kept pairs are copied forward within the same array, and each part's begin and end
            // are rewritten to its new range; stride 2 on already-thinned pairs doubles the
            // overall stride.
            if (KeepPair(i, count, 2, part.form)) m_pairs[to++] = m_pairs[part.begin + i];
        }
        part.begin = begin;
        part.end = to;
    }
    m_pairs.resize(to);
}

void MapSample::ThinObjects() {
    m_objectStride *= 2;
    std::vector<Object> objects;
    std::vector<uint64_t> indices;
    std::vector<MapPart> parts;
    std::vector<MapPair> pairs;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        // Survivors are the objects whose index is a multiple of the new stride, all of which were
        // kept before: at stride 4 the objects seen as 0, 4 and 8 stay, 2 and 6 go.
        if (m_objectIndex[i] % m_objectStride != 0) continue;
        Object object = m_objects[i];
        const size_t partsBegin = parts.size();
        for (size_t p = object.partsBegin; p < object.partsEnd; ++p) {
            MapPart part = m_parts[p];
            const size_t begin = pairs.size();
            pairs.insert(pairs.end(), m_pairs.begin() + part.begin, m_pairs.begin() + part.end);
            part.begin = begin;
            part.end = pairs.size();
            parts.push_back(part);
        }
        object.partsBegin = partsBegin;
        object.partsEnd = parts.size();
        objects.push_back(object);
        indices.push_back(m_objectIndex[i]);
    }
    m_objects = std::move(objects);
    m_objectIndex = std::move(indices);
    m_parts = std::move(parts);
    m_pairs = std::move(pairs);
}

bool SampleMap(const ByteSource& source, MapSample& sample, std::stop_token stop,
               std::chrono::milliseconds interval, const SampleProgress& progress) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point reported = Clock::now();
    GeometryOptions options;
    options.maxPairsPerPart = sample.Limits().maxPairsPerPart;
    const ProgressCallback between = [&](uint64_t bytesRead) {
        // Throwing leaves ReadMifGeometry between reads; the catch below turns it into a false
        // result.
        if (stop.stop_requested()) throw Stopped{};
        if (progress && Clock::now() - reported >= interval) {
            progress(sample, bytesRead);
            reported = Clock::now();
        }
    };
    try {
        ReadMifGeometry(source, [&](const MapObject& object) { sample.Add(object); }, options, between);
    } catch (const Stopped&) {
        return false;
    }
    // A stop requested after the last callback still gives false, even though the input was read
    // to its end.
    return !stop.stop_requested();
}

}  // namespace helmert
