#pragma once

// The fast writer of pair lines' fields, word by word: included by
// pair_lines.cpp only, whose hot loops inline it.

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numbers/decimal_rounding.h"
#include "rewrite/pair_words.h"

namespace helmert {
namespace {

// The values the fast writer takes with D decimals: below 10^(15-D) in
// magnitude, so that their units of 10^-D have at most 15 digits.
template <int D>
bool Writable(double value) {
    constexpr double kLimits[] = {1e15, 1e14, 1e13, 1e12, 1e11, 1e10, 1e9, 1e8, 1e7, 1e6};
    return std::fabs(value) < kLimits[D];
}

// `magnitude` (finite, below 2^53) in units of 10^-D rounded as its exact
// decimal value says, ties to even: the fraction rounded on its own.
template <int D>
[[gnu::noinline]] uint64_t ExactUnits(double magnitude) {
    const int64_t integer = static_cast<int64_t>(magnitude);
    return static_cast<uint64_t>(integer) * kPowersOfTen[D] + RoundFractionExactly<D>(magnitude - static_cast<double>(integer));
}

// The products of magnitudes and 10^D below which the rounded units have
// at most eight integer digits and are Writable: the fields written word
// by word.
template <int D>
constexpr double kWordUnitsLimit = static_cast<double>(kPowersOfTen16[std::min(8 + D, 15)]) - 0.5;

// How close to the middle between two integers a product may lie before
// its pair is left to ExactUnits: at 3 and 4 decimals one window for all
// products, 2^-51 of kWordUnitsLimit, which so few of them fall in that it
// costs less than a window for each, 2^-51 of the product.
template <int D>
constexpr bool kOneTieWindow = D <= 4;
template <int D>
constexpr double kTieWindow = kWordUnitsLimit<D> * 0x1p-51;

// The magnitudes of `first` and `second` in units of 10^-D, rounded to the
// nearest integer, and their signs (bit 0 the first's): false unless both
// lie below kWordUnitsLimit and neither near a tie. The products lie within
// units·2^-53 of the exact ones: unless their distance to the nearest
// integer lies that close to a half (2^-51 of the product, or kTieWindow),
// that integer is the exact value's. Below 2^51, adding 2^52 rounds to the
// nearest integer, which then stands in the mantissa.
template <int D>
[[gnu::always_inline]] inline bool RoundPairToUnits(double first, double second, uint64_t& firstUnits,
                                                    uint64_t& secondUnits, size_t& signs) {
    constexpr double kScale = static_cast<double>(kPowersOfTen[D]);
#if defined(__SSE2__)
    const __m128d values = _mm_set_pd(second, first);
    const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    signs = static_cast<size_t>(_mm_movemask_pd(values));
    const __m128d scaled = _mm_mul_pd(_mm_and_pd(values, magnitudeBits), _mm_set1_pd(kScale));
    const __m128d shifted = _mm_add_pd(scaled, _mm_set1_pd(0x1p52));
    const __m128d rest = _mm_sub_pd(scaled, _mm_sub_pd(shifted, _mm_set1_pd(0x1p52)));
    __m128d apart = _mm_setzero_pd();
    if constexpr (kOneTieWindow<D>) {
        apart = _mm_cmplt_pd(_mm_and_pd(rest, magnitudeBits), _mm_set1_pd(0.5 - kTieWindow<D>));
    } else {
        const __m128d distance = _mm_add_pd(_mm_and_pd(rest, magnitudeBits), _mm_mul_pd(scaled, _mm_set1_pd(0x1p-51)));
        apart = _mm_cmplt_pd(distance, _mm_set1_pd(0.5));
    }
    const __m128d taken = _mm_and_pd(apart, _mm_cmplt_pd(scaled, _mm_set1_pd(kWordUnitsLimit<D>)));
    if (_mm_movemask_pd(taken) != 3) return false;
    const __m128i units = _mm_sub_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(_mm_set1_pd(0x1p52)));
    firstUnits = static_cast<uint64_t>(_mm_cvtsi128_si64(units));
    secondUnits = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(units, units)));
    return true;
#else
    const auto round = [](double value, uint64_t& units) {
        const double scaled = std::fabs(value) * kScale;
        // Beyond the limit, and for values that are not finite, the test fails.
        if (!(scaled < kWordUnitsLimit<D>)) return false;
        double rest = 0;
        if constexpr (FLT_EVAL_METHOD == 0) {
            const double shifted = scaled + 0x1p52;
            units = std::bit_cast<uint64_t>(shifted) - std::bit_cast<uint64_t>(0x1p52);
            rest = scaled - (shifted - 0x1p52);
        } else {
            units = static_cast<uint64_t>(static_cast<int64_t>(scaled));
            rest = scaled - static_cast<double>(units);
            if (rest > 0.5) {
                ++units;
                rest -= 1;
            }
        }
        if constexpr (kOneTieWindow<D>) return std::fabs(rest) < 0.5 - kTieWindow<D>;
        return std::fabs(rest) + scaled * 0x1p-51 < 0.5;
    };
    signs = static_cast<size_t>(std::signbit(first)) | static_cast<size_t>(std::signbit(second)) << 1;
    return round(first, firstUnits) && round(second, secondUnits);
#endif
}

// The four digits of every number below 10^4, leading zeros included, in
// the memory order of a little-endian machine, the only one the fast
// writer serves.
struct DigitGroups {
    uint32_t padded[10000];
    constexpr DigitGroups() : padded() {
        for (uint32_t i = 0; i < 10000; ++i) {
            uint32_t rest = i;
            for (int k = 3; k >= 0; --k) {
                padded[i] |= ('0' + rest % 10) << (8 * k);
                rest /= 10;
            }
        }
    }
};
constexpr DigitGroups kDigitGroups;

// How a field with D decimals begins, by the lowest bit set in the word of
// its integer's eight digits less their zeros (the first digit that is not
// 0, or the last) and by its sign: what turns the word's leading zeros into
// spaces and the last of them into the minus, the eight bytes at the
// field's start (spaces, and the minus where the word has no room for it),
// the bytes before the point, and where the word stands and how many bits
// of it are cut where the field is shorter. At 9 decimals the word holds
// the first decimal after the integer's digits.
template <int D>
struct FieldStarts {
    struct Start {
        uint64_t toSpaces = 0;
        uint64_t blanks = 0;
        uint32_t room = 0;
        uint32_t wordAt = 0;
        uint64_t cutBits = 0;
    };
    Start starts[64][2];
    constexpr FieldStarts() : starts() {
        constexpr int kLead = D == 9 ? 1 : 0;
        for (int bit = 0; bit < 64; ++bit) {
            for (int negative = 0; negative < 2; ++negative) {
                Start& start = starts[bit][negative];
                const int spaces = bit / 8;
                for (int byte = 0; byte < spaces; ++byte) start.toSpaces |= uint64_t{'0' ^ ' '} << (8 * byte);
                start.blanks = kSpaces;
                if (negative == 1 && spaces > 0) start.toSpaces ^= uint64_t{' ' ^ '-'} << (8 * (spaces - 1));
                if (negative == 1 && spaces == 0) start.blanks ^= uint64_t{' ' ^ '-'} << 8;
                // The integer's digits, the sign and one space at least.
                const int room = std::max(12 - D, negative + 9 - kLead - spaces);
                const int cut = std::max(0, 8 - kLead - room);
                start.room = static_cast<uint32_t>(room);
                start.wordAt = static_cast<uint32_t>(room + kLead - 8 + cut);
                start.cutBits = static_cast<uint64_t>(8 * cut);
            }
        }
    }
};
template <int D>
constexpr FieldStarts<D> kFieldStarts;

// The eight digits of `value` (below 10^8), leading zeros included.
[[gnu::always_inline]] inline uint64_t EightDigits(uint64_t value) {
    const uint64_t high = (value * 3518437209) >> 45;  // value / 10^4 below 2^32
    return kDigitGroups.padded[high] | uint64_t{kDigitGroups.padded[value - high * 10000]} << 32;
}

// The quotient of `units` (below 2^52) and 10^K by one multiplication with
// 2^(64+s)/10^K rounded up, the largest s that keeps it below 2^64: exact
// as that rounds up by less than 2^(64+s-52)/10^K.
template <int K>
[[gnu::always_inline]] inline uint64_t DivideByPowerOfTen(uint64_t units) {
    constexpr int kShift = std::bit_width(kPowersOfTen[K]) - 1;
    constexpr unsigned __int128 kPower = static_cast<unsigned __int128>(1) << (64 + kShift);
    constexpr uint64_t kInverse = static_cast<uint64_t>((kPower + kPowersOfTen[K] - 1) / kPowersOfTen[K]);
    static_assert(kInverse * static_cast<unsigned __int128>(kPowersOfTen[K]) - kPower <= (kPower >> 52));
    return static_cast<uint64_t>((static_cast<unsigned __int128>(units) * kInverse) >> (64 + kShift));
}

// Writes the digits of `units` with a point before the last D, right-aligned
// in a field, at `out`, as AppendCoordinateField does, with a minus where
// `negative` is 1, and returns the field's end; `units` has at most eight
// digits before the last D. Bytes beyond the field are scratch. The integer
// part's digits, spaces and the sign before them, are one word from the
// digit groups (at 9 decimals with the first decimal after them); the point
// and the decimals one more (two at 8 and 9 decimals). The stores, each of a
// fixed size, go from the field's start on, none before it: eight blanks,
// the integer's word ending at the point (its leading spaces cut where the
// field is shorter), then the point and the decimals.
template <int D>
[[gnu::always_inline]] inline char* WriteWordField(char* out, uint64_t units, size_t negative) {
    // The decimals in the integer's word, and their digits after it.
    constexpr size_t kLead = D == 9 ? 1 : 0;
    constexpr int kTail = D - static_cast<int>(kLead);
    const uint64_t head = DivideByPowerOfTen<kTail>(units);
    const uint64_t tail = units - head * kPowersOfTen[kTail];
    // The last integer digit's byte never counts as a zero, so that 0 keeps it.
    constexpr uint64_t kShown = uint64_t{0x80} << 56 | uint64_t{kLead * 0x80} << 48;
    const uint64_t digits = EightDigits(head);
    const size_t firstBit = static_cast<unsigned>(__builtin_ctzll(digits ^ (kAsciiZeros | kShown)));
    const auto& start = kFieldStarts<D>.starts[firstBit][negative];
    const uint64_t word = digits ^ start.toSpaces;
    char* const point = out + start.room;
    std::memcpy(out, &start.blanks, 8);
    if constexpr (12 - D + kLead >= 8) {
        std::memcpy(point + kLead - 8, &word, 8);
    } else {
        const uint64_t kept = word >> start.cutBits;
        std::memcpy(out + start.wordAt, &kept, 8);
    }
    if constexpr (D == 3) {
        // A '0' leads the four digits; it becomes the point.
        const uint32_t text = kDigitGroups.padded[tail] ^ uint32_t{'0' ^ '.'};
        std::memcpy(point, &text, 4);
    } else if constexpr (D == 4) {
        const uint64_t text = '.' | uint64_t{kDigitGroups.padded[tail]} << 8;
        std::memcpy(point, &text, 8);
    } else if constexpr (D <= 7) {
        // The eight digits' leading zeros less one cut, the zero left a point.
        const uint64_t text = (EightDigits(tail) >> (8 * (7 - D))) ^ uint64_t{'0' ^ '.'};
        std::memcpy(point, &text, 8);
    } else {
        // The point, over the first decimal at 9 decimals, which follows it.
        const uint16_t text = static_cast<uint16_t>('.' | ((word >> 48) & (kLead * 0xFF00)));
        std::memcpy(point, &text, 2);
        const uint64_t decimals = EightDigits(tail);
        std::memcpy(point + 1 + kLead, &decimals, 8);
    }
    return point + D + 1;
}

// Writes the field of `value` (Writable) at `out` as AppendCoordinateField
// does and returns its end: the general way, digit by digit, for the rare
// field near a tie or whose integer part has more than eight digits.
template <int D>
char* WriteWideField(char* out, double value) {
    uint64_t units = ExactUnits<D>(std::fabs(value));
    char text[24];
    char* const end = text + sizeof text;
    char* p = end;
    for (int i = 0; i < D; ++i) {
        *--p = static_cast<char>('0' + units % 10);
        units /= 10;
    }
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    if (std::signbit(value)) *--p = '-';
    const size_t length = static_cast<size_t>(end - p);
    const size_t blanks = length < 13 ? 13 - length : 1;
    std::memset(out, ' ', blanks);
    std::memcpy(out + blanks, p, length);
    return out + blanks + length;
}

// WritePairIfWritable for the pairs that RoundPairToUnits does not take:
// the end of the fields written at `out`, or null.
template <int D>
[[gnu::noinline]] char* WriteWidePair(char* out, double first, double second) {
    if (!Writable<D>(first) || !Writable<D>(second)) return nullptr;
    return WriteWideField<D>(WriteWideField<D>(out, first), second);
}
// Writes the pair's fields at `out` as WriteCoordinatePair does and moves
// `out` to their end; false, writing nothing, unless both are Writable.
template <int D>
[[gnu::always_inline]] inline bool WritePairIfWritable(char*& out, double first, double second) {
    uint64_t firstUnits = 0, secondUnits = 0;
    size_t signs = 0;
    if (!RoundPairToUnits<D>(first, second, firstUnits, secondUnits, signs)) [[unlikely]] {
        char* const end = WriteWidePair<D>(out, first, second);
        if (end == nullptr) return false;
        out = end;
        return true;
    }
    out = WriteWordField<D>(WriteWordField<D>(out, firstUnits, signs & 1), secondUnits, signs >> 1);
    return true;
}

// Writes `count` pairs, each with CR LF after it, at `out` as
// WritePairIfWritable does and moves `out` to their end; returns how many,
// fewer where a pair is not Writable.
template <int D>
size_t WriteLines(const double* first, const double* second, size_t count, char*& out) {
    char* at = out;
    size_t written = 0;
    while (written < count) {
        // The common pairs in a loop of their own, without a call.
        for (; written < count; ++written) {
            uint64_t firstUnits = 0, secondUnits = 0;
            size_t signs = 0;
            if (!RoundPairToUnits<D>(first[written], second[written], firstUnits, secondUnits, signs)) [[unlikely]]
                break;
            at = WriteWordField<D>(WriteWordField<D>(at, firstUnits, signs & 1), secondUnits, signs >> 1);
            std::memcpy(at, "\r\n", 2);
            at += 2;
        }
        if (written == count) break;
        char* const end = WriteWidePair<D>(at, first[written], second[written]);
        if (end == nullptr) break;
        std::memcpy(end, "\r\n", 2);
        at = end + 2;
        ++written;
    }
    out = at;
    return written;
}

}  // namespace
}  // namespace helmert
