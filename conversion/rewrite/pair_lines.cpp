#include "rewrite/pair_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numbers/coordinate_format.h"
#include "rewrite/conversion_options.h"
#include "rewrite/pair_field_writer.h"
#include "rewrite/pair_line_reader.h"

namespace helmert {

struct PairLineShapes::Held {
#if defined(__SSE2__)
    LineShape shapes[2];
    int recent = 0;  // the shape that a line took last, tried first
#endif
};

PairLineShapes::PairLineShapes() : m_held(std::make_unique<Held>()) {}
PairLineShapes::~PairLineShapes() = default;

namespace {

// Reads up to `batch` plain pair lines of `input` into `first` and
// `second`, with the input's bytes taken after each in `taken`; returns
// how many. Stops as RewritePlainPairLines does.
[[gnu::always_inline]] inline size_t ReadPairLines(std::string_view input, bool inputEnds, size_t batch,
                                                   PairLineShapes::Held& shapes, double* first, double* second,
                                                   size_t* taken) {
    size_t parsed = 0;
    const char* at = input.data();
    const char* const inputEnd = at + input.size();
#if defined(__SSE2__)
    LineShape* const held = shapes.shapes;
    // The shape that a line took last, tried first.
    int recent = shapes.recent;
#else
    (void)shapes;
#endif
    while (parsed < batch) {
        const char* next = nullptr;
#if defined(__SSE2__)
        // Most lines: their break and their pair within kWindow bytes, and
        // most of them of the shape of a line before.
        if (inputEnd - at >= kWindow + kWordSlack) {
            if (at - input.data() >= 16) {
                // A run of lines of the shape that a line took last, else of
                // the other one, in a loop of its own.
                const bool recentMatches = held[recent].size != 0 && MatchesShape(held[recent], at);
                if (recentMatches || (held[1 - recent].size != 0 && MatchesShape(held[1 - recent], at))) {
                    recent ^= static_cast<int>(!recentMatches);
                    const LineShape& shape = held[recent];
                    do {
                        PairValues(at, shape.layout, first[parsed], second[parsed]);
                        at += shape.size;
                        taken[parsed++] = static_cast<size_t>(at - input.data());
                    } while (parsed < batch && inputEnd - at >= kWindow + kWordSlack && MatchesShape(shape, at));
                    continue;
                }
            }
            // A new shape takes the place of the one tried last.
            bool shaped = false;
            if (ReadPairWindow(input.data(), at, first[parsed], second[parsed], next, held[1 - recent], shaped)) {
                recent ^= static_cast<int>(shaped);
                at = next;
                taken[parsed++] = static_cast<size_t>(at - input.data());
                continue;
            }
        }
#endif
        const char* lineEnd = nullptr;
        if (!FindLine(at, inputEnd, inputEnds, lineEnd, next)) break;
        // Whole words where there is room to read them beyond the line.
        if (inputEnd - lineEnd >= kWordSlack ? !ReadPlainPairWords(at, lineEnd, first[parsed], second[parsed])
                                             : !ReadPlainPairText(std::string_view(at, static_cast<size_t>(lineEnd - at)),
                                                              first[parsed], second[parsed]))
            break;
        at = next;
        taken[parsed++] = static_cast<size_t>(at - input.data());
    }
#if defined(__SSE2__)
    shapes.recent = recent;
#endif
    return parsed;
}

// Writes the `count` turned pairs with `decimals`, CR LF after each, at
// `out` and moves it to their end; returns how many, fewer where a pair
// is one the fast writer does not take.
[[gnu::always_inline]] inline size_t WritePairLines(const double* first, const double* second, size_t count,
                                                    int decimals, char*& out) {
    size_t written = 0;
    if constexpr (!kLittleEndian) {
        for (; written < count; ++written) {
            if (!WriteCoordinatePair(out, first[written], second[written], decimals)) break;
            std::memcpy(out, "\r\n", 2);
            out += 2;
        }
        return written;
    } else {
        switch (decimals) {
        case 3: return WriteLines<3>(first, second, count, out);
        case 4: return WriteLines<4>(first, second, count, out);
        case 5: return WriteLines<5>(first, second, count, out);
        case 6: return WriteLines<6>(first, second, count, out);
        case 7: return WriteLines<7>(first, second, count, out);
        case 8: return WriteLines<8>(first, second, count, out);
        default: return WriteLines<9>(first, second, count, out);
        }
    }
}

// Grows the extent of `stats` by the `count` pairs, pair by pair, in the
// order of the general rules, so that even the sign of a zero bound comes
// out the same; `count` is at least 1.
[[gnu::always_inline]] inline void GrowExtent(ConversionStats& stats, const double* first, const double* second,
                                              size_t count) {
    size_t i = 0;
    if (stats.pairs == 0) {
        stats.minFirst = stats.maxFirst = first[0];
        stats.minSecond = stats.maxSecond = second[0];
        i = 1;
    }
#if defined(__SSE2__)
    // Both coordinates at once: min and max of (pair, bound) give the pair's
    // value only where it lies beyond the bound, as std::min and std::max do.
    __m128d low = _mm_set_pd(stats.minSecond, stats.minFirst);
    __m128d high = _mm_set_pd(stats.maxSecond, stats.maxFirst);
    for (; i < count; ++i) {
        const __m128d pair = _mm_loadh_pd(_mm_load_sd(first + i), second + i);
        low = _mm_min_pd(pair, low);
        high = _mm_max_pd(pair, high);
    }
    _mm_storel_pd(&stats.minFirst, low);
    _mm_storeh_pd(&stats.minSecond, low);
    _mm_storel_pd(&stats.maxFirst, high);
    _mm_storeh_pd(&stats.maxSecond, high);
#else
    double minFirst = stats.minFirst, maxFirst = stats.maxFirst;
    double minSecond = stats.minSecond, maxSecond = stats.maxSecond;
    for (; i < count; ++i) {
        minFirst = std::min(minFirst, first[i]);
        maxFirst = std::max(maxFirst, first[i]);
        minSecond = std::min(minSecond, second[i]);
        maxSecond = std::max(maxSecond, second[i]);
    }
    stats.minFirst = minFirst;
    stats.maxFirst = maxFirst;
    stats.minSecond = minSecond;
    stats.maxSecond = maxSecond;
#endif
}

}  // namespace

bool ReadPlainPair(std::string_view line, double& p, double& q) { return ReadPlainPairText(line, p, q); }

bool WritePairInPlace(char*& out, double first, double second, int decimals) {
    if constexpr (!kLittleEndian) {
        return WriteCoordinatePair(out, first, second, decimals);
    } else {
        switch (decimals) {
        case 3: return WritePairIfWritable<3>(out, first, second);
        case 4: return WritePairIfWritable<4>(out, first, second);
        case 5: return WritePairIfWritable<5>(out, first, second);
        case 6: return WritePairIfWritable<6>(out, first, second);
        case 7: return WritePairIfWritable<7>(out, first, second);
        case 8: return WritePairIfWritable<8>(out, first, second);
        case 9: return WritePairIfWritable<9>(out, first, second);
        default: return false;
        }
    }
}

size_t RewritePlainPairLines(const CoordinateTransform& transform, int decimals, std::string_view input,
                             bool inputEnds, size_t maxLines, char*& out, ConversionStats& stats, size_t& lines,
                             PairLineShapes& shapes) {
    lines = 0;
    if (decimals < kFastDecimalsMin || decimals > kFastDecimalsMax) return 0;
    const size_t batch = std::min(maxLines, kPairBatch);
    size_t taken[kPairBatch];
    double first[kPairBatch], second[kPairBatch];
    const size_t parsed = ReadPairLines(input, inputEnds, batch, shapes.held(), first, second, taken);
    for (size_t i = 0; i < parsed; ++i) {
        const auto [p, q] = ApplyTransform(transform, first[i], second[i]);
        first[i] = p;
        second[i] = q;
    }
    const size_t written = WritePairLines(first, second, parsed, decimals, out);
    if (written == 0) return 0;
    GrowExtent(stats, first, second, written);
    stats.pairs += written;
    lines = written;
    return taken[written - 1];
}

}  // namespace helmert
