#include "rewrite/pair_lines.h"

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

#include "mif/line_reader.h"
#include "numbers/coordinate_format.h"
#include "numbers/decimal_rounding.h"
#include "rewrite/conversion_options.h"

namespace helmert {
namespace {

// Longer lines are left to the general rules, which also know lines too long
// to hold whole.
constexpr size_t kLongestPlainLine = 1024;

// The bytes a word-wise read may look at beyond a line's end (a 16-byte
// read of digits starts at the line's end at the latest): only lines that
// end at least this far before the input's end are read so, the others byte
// by byte. A line whose break lies in the kWindow bytes from its start
// (ReadPairWindow) is read there only where those kWindow bytes and kWordSlack
// more lie in the input.
constexpr ptrdiff_t kWordSlack = 40;

// The bytes from a line's start that are classed at once, in 16-byte
// chunks: room for two numbers of 15 digits with their signs and points,
// as most writers of degrees give them, and a break.
constexpr int kWindowChunks = 3;
constexpr int kWindow = 16 * kWindowChunks;

constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};

constexpr uint64_t kPowersOfTen16[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                       10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                       100000000000ull, 1000000000000ull, 10000000000000ull,
                                       100000000000000ull, 1000000000000000ull, 10000000000000000ull};

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;
constexpr uint64_t kSpaces = 0x2020202020202020ull;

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

// The powers of ten that a read decimal's digits are divided by, each
// exact as a double.
constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of the `count` (0 to 8) digits that `t` (eight bytes less
// ASCII zeros each, in memory order) begins with.
inline uint64_t WordValue(uint64_t t, int count) {
    // The digits moved to the word's end, zeros before them; two shifts so
    // that none is by 64.
    const int shift = 32 - 4 * count;
    t = (t << shift) << shift;
    t = (t * 10) + (t >> 8);  // pairs of digits
    return (((t & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((t >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
}

// The value of the `count` (0 to 16) digits at `p`, which has 16 readable
// bytes.
inline uint64_t DigitsValue(const char* p, int count) {
    uint64_t words[2];
    std::memcpy(words, p, 16);
    if (count <= 8) return WordValue(words[0] ^ kAsciiZeros, count);
    return WordValue(words[0] ^ kAsciiZeros, 8) * kPowersOfTen[count - 8] + WordValue(words[1] ^ kAsciiZeros, count - 8);
}

// The leading digits of the 16 bytes at `p`: their number (16 when all are
// digits) and, when there are at most 15, their value.
inline int DigitRun(const char* p, uint64_t& value) {
    uint64_t words[2];
    std::memcpy(words, p, 16);
    // A byte is a digit when t is 0 to 9 there: no high nibble and no carry
    // out of the low one at +6.
    const auto others = [](uint64_t t) {
        return (t & 0xF0F0F0F0F0F0F0F0ull) | (((t & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0x1010101010101010ull);
    };
    const uint64_t first = others(words[0] ^ kAsciiZeros);
    const uint64_t second = others(words[1] ^ kAsciiZeros);
    const int count = first != 0 ? std::countr_zero(first) >> 3 : 8 + (std::countr_zero(second | (1ull << 63)) >> 3) + (second == 0);
    if (count >= 16) return 16;
    value = DigitsValue(p, count);
    return count;
}

// ReadPlainDecimal with whole-word digit runs, for a text with 40 readable
// bytes at `p`; false where ReadPlainDecimal is false or the text holds 16
// digits in a run (ReadPlainDecimal then decides).
inline bool ReadPlainDecimalWords(const char*& p, double& value) {
    const bool negative = *p == '-';
    p += negative || *p == '+';
    uint64_t integer = 0;
    const int integerCount = DigitRun(p, integer);
    if (integerCount > 15) return false;
    p += integerCount;
    uint64_t fraction = 0;
    int fractionCount = 0;
    if (*p == '.') {
        ++p;
        fractionCount = DigitRun(p, fraction);
        if (fractionCount > 15) return false;
        p += fractionCount;
    }
    const int count = integerCount + fractionCount;
    if (count == 0 || count > 15) return false;
    // The same exact integer and the same one division as ReadPlainDecimal.
    const double magnitude = static_cast<double>(integer * kPowersOfTen16[fractionCount] + fraction) / kTens[fractionCount];
    value = negative ? -magnitude : magnitude;
    return true;
}

// ReadPlainPair for a line with 40 readable bytes after its end.
inline bool ReadPlainPairWords(const char* at, const char* end, double& p, double& q) {
    if (!kLittleEndian) return ReadPlainPair(std::string_view(at, static_cast<size_t>(end - at)), p, q);
    const char* const begin = at;
    while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
    if (!ReadPlainDecimalWords(at, p) || at >= end || *at != ' ')
        return ReadPlainPair(std::string_view(begin, static_cast<size_t>(end - begin)), p, q);
    while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
    if (at >= end || !ReadPlainDecimalWords(at, q) || at > end)
        return ReadPlainPair(std::string_view(begin, static_cast<size_t>(end - begin)), p, q);
    return at == end || *at == ' ';
}

#if defined(__SSE2__)
static_assert(kLittleEndian, "the window's words are read as x86 stores them");

// Which of the kWindow bytes at `p` are digits, blanks (at most 32, as
// ReadPlainPair skips them), line breaks, points and signs, one bit each.
struct WindowMasks {
    uint64_t digits;
    uint64_t blanks;
    uint64_t breaks;
    uint64_t points;
    uint64_t minuses;
    uint64_t signs;
};

inline WindowMasks ClassifyWindow(const char* p) {
    uint64_t masks[6][kWindowChunks];
    for (int i = 0; i < kWindowChunks; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i minuses = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'));
        masks[0][i] = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
        masks[1][i] = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes)));
        masks[2][i] = static_cast<uint64_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
        masks[3][i] = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
        masks[4][i] = static_cast<uint64_t>(_mm_movemask_epi8(minuses));
        masks[5][i] = static_cast<uint64_t>(_mm_movemask_epi8(_mm_or_si128(minuses, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')))));
    }
    WindowMasks result;
    uint64_t* const fields[] = {&result.digits, &result.blanks, &result.breaks, &result.points, &result.minuses, &result.signs};
    for (int k = 0; k < 6; ++k) {
        *fields[k] = 0;
        for (int i = 0; i < kWindowChunks; ++i) *fields[k] |= masks[k][i] << (16 * i);
    }
    return result;
}

// Where a plain decimal stands in a line's window: its digits before and
// after its point, and its end.
struct WindowNumber {
    bool negative;
    int integerBegin;
    int integerCount;
    int fractionBegin;
    int fractionCount;
    int end;
};

// The plain decimal at `begin` of the window classed as `masks`, at or
// before the line's break: the break stops its digits. It has no digits
// where there is none.
[[gnu::always_inline]] inline WindowNumber FindWindowDecimal(const WindowMasks& masks, int begin) {
    const uint64_t notDigits = ~static_cast<uint64_t>(masks.digits);
    WindowNumber number;
    number.negative = (masks.minuses >> begin & 1) != 0;
    number.integerBegin = begin + static_cast<int>(masks.signs >> begin & 1);
    number.integerCount = std::countr_zero(notDigits >> number.integerBegin);
    const int point = number.integerBegin + number.integerCount;
    number.fractionBegin = point + static_cast<int>(masks.points >> point & 1);
    // Without a point this is the byte after the integer digits, no digit.
    number.fractionCount = std::countr_zero(notDigits >> number.fractionBegin);
    number.end = number.fractionBegin + number.fractionCount;
    return number;
}

// The value of a decimal found with 1 to 15 digits: the same exact integer
// and the same one division as ReadPlainDecimal.
[[gnu::always_inline]] inline double WindowDecimalValue(const char* p, const WindowNumber& number) {
    const uint64_t digits = DigitsValue(p + number.integerBegin, number.integerCount) * kPowersOfTen16[number.fractionCount] +
                            DigitsValue(p + number.fractionBegin, number.fractionCount);
    const double magnitude = static_cast<double>(digits) / kTens[number.fractionCount];
    return number.negative ? -magnitude : magnitude;
}

// 16 zero bytes, then 16 of all ones: at k, a mask of the last k of 16
// bytes.
alignas(16) constexpr unsigned char kLastBytes[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                      0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline __m128i LastBytes(int count) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLastBytes + count)); }

// 16 bytes of all ones, then 48 zero bytes: at 16 - k, a mask of the first
// k of 16 bytes.
alignas(16) constexpr unsigned char kFirstBytes[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A mask of the first `count` of 16 bytes: none for -32 < count <= 0, all
// for count >= 16.
inline __m128i FirstBytes(int count) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstBytes + 16 - std::min(count, 16)));
}

// Where the digits of a decimal found in a line's window lie, as masks over
// the 16 bytes that end where the decimal ends.
struct DigitsLayout {
    int end;           // the window's byte after the decimal
    __m128i fraction;  // the fraction's digits, or all 16 bytes without a point
    __m128i digits;    // all its digits, once the point is taken out
};

// The layout of both decimals of a pair line, their signs and the powers of
// ten that their digits are divided by.
struct PairLayout {
    DigitsLayout first;
    DigitsLayout second;
    __m128d divisors;
    __m128d signs;
};

[[gnu::always_inline]] inline DigitsLayout LayoutOf(const WindowNumber& number) {
    const bool point = number.fractionBegin != number.integerBegin + number.integerCount;
    return {number.end, LastBytes(point ? number.fractionCount : 16), LastBytes(number.integerCount + number.fractionCount)};
}

// The digits of a decimal laid out as `layout` in the window `p`, point left
// out, as byte values in the last of 16 bytes; its text ends at least 16
// bytes after the input's start.
[[gnu::always_inline]] inline __m128i AlignedDigits(const char* p, const DigitsLayout& layout) {
    const __m128i text = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + layout.end - 16)),
                                      _mm_set1_epi8('0'));
    // The bytes before the fraction moved one on, over the point.
    const __m128i joined = _mm_or_si128(_mm_and_si128(layout.fraction, text), _mm_andnot_si128(layout.fraction, _mm_slli_si128(text, 1)));
    return _mm_and_si128(joined, layout.digits);
}

// The values of the two decimals of a pair line laid out as `layout` in the
// window `p`, 1 to 15 digits each, as WindowDecimalValue gives them, both at
// once: the digits summed in pairs, fours and eights, and the same one
// division each.
[[gnu::always_inline]] inline void PairValues(const char* p, const PairLayout& layout, double& first, double& second) {
    // In each 16-bit lane ten times its first digit plus its second, in each
    // 32-bit lane a hundred times its first pair plus its second.
    const auto fours = [](__m128i digits) {
        const __m128i pairs = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(digits, _mm_set1_epi16(10)), _mm_srli_epi16(digits, 8)),
                                            _mm_set1_epi16(0xFF));
        return _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));  // 100, 1
    };
    // The first eight and the last eight digits of each, then each whole.
    const __m128i eights = _mm_madd_epi16(
        _mm_packs_epi32(fours(AlignedDigits(p, layout.first)), fours(AlignedDigits(p, layout.second))),
        _mm_set1_epi32(0x00012710));  // 10000, 1
    const __m128i wholes = _mm_add_epi64(_mm_mul_epu32(eights, _mm_set1_epi32(100000000)), _mm_srli_epi64(eights, 32));
    // Exact as doubles below 2^52: the integer in the mantissa of 2^52.
    const __m128i twoTo52 = _mm_set1_epi64x(0x4330000000000000ll);
    const __m128d magnitudes = _mm_div_pd(_mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(wholes, twoTo52)), _mm_castsi128_pd(twoTo52)),
                                          layout.divisors);
    const __m128d values = _mm_xor_pd(magnitudes, layout.signs);
    _mm_storel_pd(&first, values);
    _mm_storeh_pd(&second, values);
}

// A pair line as a pattern of kWindow bytes that other lines match where they
// have digits at its digits and its other bytes at its other bytes, up to
// and including its break: such a line is read as this one was, with the
// same layout, and has the same size.
struct LineShape {
    // In each byte less '0': the line's byte where it is no digit, else 0.
    __m128i others[kWindowChunks];
    // 9 where the line has a digit, 0 at its other bytes, 255 beyond it.
    __m128i limits[kWindowChunks];
    PairLayout layout;
    int size = 0;  // with its break; 0 while no line is held
};

// Whether the kWindow bytes at `p` begin with a line of the shape `shape`.
[[gnu::always_inline]] inline bool MatchesShape(const LineShape& shape, const char* p) {
    __m128i misses = _mm_setzero_si128();
    for (int i = 0; i < kWindowChunks; ++i) {
        const __m128i values = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), _mm_set1_epi8('0'));
        // 0 where a digit stands at a digit, or the same byte at another.
        misses = _mm_or_si128(misses, _mm_subs_epu8(_mm_xor_si128(values, shape.others[i]), shape.limits[i]));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(misses, _mm_setzero_si128())) == 0xFFFF;
}

// The shape of the line of `size` bytes at `p`, its break included.
inline void TakeShape(const char* p, int size, const PairLayout& layout, LineShape& shape) {
    for (int i = 0; i < kWindowChunks; ++i) {
        const __m128i values = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), _mm_set1_epi8('0'));
        const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
        const __m128i line = FirstBytes(size - 16 * i);
        shape.others[i] = _mm_andnot_si128(digits, values);
        shape.limits[i] = _mm_or_si128(_mm_and_si128(digits, _mm_set1_epi8(9)), _mm_andnot_si128(line, _mm_set1_epi8(-1)));
    }
    shape.layout = layout;
    shape.size = size;
}

// ReadPlainPair for the line at `p` where its break lies within its first
// kWindow bytes, with kWindow + kWordSlack readable bytes at `p`, none read
// before `inputBegin`; sets `next` to the start of the line after. Where
// the line's break is CR LF or LF and lies whole within the kWindow bytes,
// sets `shape` to the line's shape and `shaped`. False for every other line
// (ReadPlainPairWords then decides). The bytes are classed kWindow at a
// time and the numbers found with bit scans, without a loop.
inline bool ReadPairWindow(const char* inputBegin, const char* p, double& first, double& second, const char*& next,
                           LineShape& shape, bool& shaped) {
    const WindowMasks masks = ClassifyWindow(p);
    if (masks.breaks == 0) return false;
    const int length = std::countr_zero(masks.breaks);
    // Blanks only within the line: its break is one too. Each number begins
    // at the break at the latest, and its digits stop there.
    const uint64_t notBlanks = ~static_cast<uint64_t>(masks.blanks & (masks.breaks - 1));
    const WindowNumber a = FindWindowDecimal(masks, std::countr_zero(notBlanks));
    // After the first number a space, and the second number after blanks.
    if (p[a.end] != ' ') return false;
    const WindowNumber b = FindWindowDecimal(masks, a.end + std::countr_zero(notBlanks >> a.end));
    if (b.end != length && p[b.end] != ' ') return false;
    const auto digitCountOk = [](const WindowNumber& number) {
        return static_cast<unsigned>(number.integerCount + number.fractionCount - 1) < 15u;
    };
    if (!digitCountOk(a) || !digitCountOk(b)) return false;
    const PairLayout layout = {LayoutOf(a), LayoutOf(b), _mm_set_pd(kTens[b.fractionCount], kTens[a.fractionCount]),
                               _mm_castsi128_pd(_mm_set_epi64x(static_cast<int64_t>(b.negative) << 63,
                                                               static_cast<int64_t>(a.negative) << 63))};
    if (p + a.end - inputBegin >= 16) {
        PairValues(p, layout, first, second);
    } else {
        first = WindowDecimalValue(p, a);
        second = WindowDecimalValue(p, b);
    }
    uint16_t lineBreak = 0;
    std::memcpy(&lineBreak, p + length, 2);
    const bool crLf = lineBreak == ('\r' | '\n' << 8);
    const int size = length + 1 + static_cast<int>(crLf);
    // A lone CR is a break only where no LF follows, which a shape does not
    // hold.
    shaped = size <= kWindow && (crLf || p[length] == '\n');
    if (shaped) TakeShape(p, size, layout, shape);
    next = p + size;
    return true;
}
#endif

}  // namespace

struct PairLineShapes::Held {
#if defined(__SSE2__)
    LineShape shapes[2];
    int recent = 0;  // the shape that a line took last, tried first
#endif
};

PairLineShapes::PairLineShapes() : m_held(std::make_unique<Held>()) {}
PairLineShapes::~PairLineShapes() = default;

namespace {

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

// The end of the line at `p` when its break lies in [p, end) within
// kLongestPlainLine bytes, and the start of the line after; false where the
// batch stops before it: a CR at the end of the input counts as a break
// only when `inputEnds`, as an LF may follow.
inline bool FindLine(const char* p, const char* end, bool inputEnds, const char*& lineEnd, const char*& next) {
    lineEnd = FindLineBreak(p, std::min(end, p + kLongestPlainLine + 1));
    if (lineEnd == end || static_cast<size_t>(lineEnd - p) > kLongestPlainLine) return false;
    size_t breakLength = 1;
    if (*lineEnd == '\r') {
        if (lineEnd + 1 == end) {
            if (!inputEnds) return false;
        } else if (lineEnd[1] == '\n') {
            breakLength = 2;
        }
    }
    next = lineEnd + breakLength;
    return true;
}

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

bool ReadPlainPair(std::string_view line, double& p, double& q) {
    const char* at = line.data();
    const char* end = at + line.size();
    while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
    if (!ReadPlainDecimal(at, end, p) || at == end || *at != ' ') return false;
    while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
    if (!ReadPlainDecimal(at, end, q)) return false;
    return at == end || *at == ' ';
}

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
    size_t parsed = 0;
    const char* at = input.data();
    const char* const inputEnd = at + input.size();
#if defined(__SSE2__)
    LineShape* const held = shapes.held().shapes;
    // The shape that a line took last, tried first.
    int recent = shapes.held().recent;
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
                                             : !ReadPlainPair(std::string_view(at, static_cast<size_t>(lineEnd - at)),
                                                              first[parsed], second[parsed]))
            break;
        at = next;
        taken[parsed++] = static_cast<size_t>(at - input.data());
    }
#if defined(__SSE2__)
    shapes.held().recent = recent;
#endif
    for (size_t i = 0; i < parsed; ++i) {
        const auto [p, q] = ApplyTransform(transform, first[i], second[i]);
        first[i] = p;
        second[i] = q;
    }

    size_t written = 0;
    if constexpr (!kLittleEndian) {
        for (; written < parsed; ++written) {
            if (!WriteCoordinatePair(out, first[written], second[written], decimals)) break;
            std::memcpy(out, "\r\n", 2);
            out += 2;
        }
    } else {
        switch (decimals) {
        case 3: written = WriteLines<3>(first, second, parsed, out); break;
        case 4: written = WriteLines<4>(first, second, parsed, out); break;
        case 5: written = WriteLines<5>(first, second, parsed, out); break;
        case 6: written = WriteLines<6>(first, second, parsed, out); break;
        case 7: written = WriteLines<7>(first, second, parsed, out); break;
        case 8: written = WriteLines<8>(first, second, parsed, out); break;
        default: written = WriteLines<9>(first, second, parsed, out); break;
        }
    }
    if (written == 0) return 0;

    // The extent grows pair by pair, in the order of the general rules, so
    // that even the sign of a zero bound comes out the same.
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
    for (; i < written; ++i) {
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
    for (; i < written; ++i) {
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
    stats.pairs += written;
    lines = written;
    return taken[written - 1];
}

}  // namespace helmert
