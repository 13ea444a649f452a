#pragma once

// The fast reader of pair lines: whole words of digits, and with SSE2 a
// window of kWindow bytes classed at once and the shapes of lines read
// before. Included by pair_lines.cpp only, whose hot loops inline it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mif/line_reader.h"
#include "numbers/coordinate_format.h"
#include "rewrite/pair_words.h"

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

// ReadPlainPair: two plain decimals parted by spaces, after optional blanks
// and before optional text that a space starts.
inline bool ReadPlainPairText(std::string_view line, double& p, double& q) {
    const char* at = line.data();
    const char* end = at + line.size();
    while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
    if (!ReadPlainDecimal(at, end, p) || at == end || *at != ' ') return false;
    while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
    if (!ReadPlainDecimal(at, end, q)) return false;
    return at == end || *at == ' ';
}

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
    if (!kLittleEndian) return ReadPlainPairText(std::string_view(at, static_cast<size_t>(end - at)), p, q);
    const char* const begin = at;
    while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
    if (!ReadPlainDecimalWords(at, p) || at >= end || *at != ' ')
        return ReadPlainPairText(std::string_view(begin, static_cast<size_t>(end - begin)), p, q);
    while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
    if (at >= end || !ReadPlainDecimalWords(at, q) || at > end)
        return ReadPlainPairText(std::string_view(begin, static_cast<size_t>(end - begin)), p, q);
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

}  // namespace
}  // namespace helmert
