#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace helmert {

// The decimals the formatter writes without printf; other counts (0 to 15
// are valid) go through the library's exact conversion.
constexpr int kFastDecimalsMin = 3;
constexpr int kFastDecimalsMax = 9;
constexpr int kMaxDecimals = 15;

// Appends `value` as printf("%.*f", decimals, value) writes it in the C
// locale (exact decimal rounding, ties to even, "-0.000" for a negative value
// that rounds to zero), without going through printf. `decimals` is 0 to 15.
void AppendFixed(std::string& out, double value, int decimals);

// Appends `value` in a coordinate field: "%.*f" right-aligned in 13
// characters, or after one space when it needs 13 or more, so that two
// fields never touch.
void AppendCoordinateField(std::string& out, double value, int decimals);

// Writes the coordinate fields of `first` and `second` at `out` and moves
// `out` to their end; `out` must have room for 64 characters. False, writing
// nothing, when either value lies beyond 2^53 in magnitude or is not finite,
// or when `decimals` is outside 3 to 9: AppendCoordinateField serves those.
bool WriteCoordinatePair(char*& out, double first, double second, int decimals);

// Appends `text` right-aligned in a field of `width` characters, or after one
// space when it needs `width` or more.
void AppendAlignedField(std::string& out, std::string_view text, size_t width);

// Reads a plain decimal ([-+]digits[.digits], at most 15 digits, no
// exponent) starting at `p`, leaving `p` after it. False, with `p`
// unspecified, when the text there is of another form; the caller then falls
// back to ScanCoordinate, which gives the same value for every plain decimal.
inline bool ReadPlainDecimal(const char*& p, const char* end, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t digits = 0;
    const char* digitsBegin = p;
    while (p < end && static_cast<unsigned char>(*p - '0') <= 9) digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    int count = static_cast<int>(p - digitsBegin);
    int fractionDigits = 0;
    if (p < end && *p == '.') {
        const char* fractionBegin = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') <= 9)
            digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
        fractionDigits = static_cast<int>(p - fractionBegin);
        count += fractionDigits;
    }
    if (count == 0 || count > 15) return false;
    // The digits form an exact integer and one division by an exact power
    // of ten rounds correctly.
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[fractionDigits];
    value = negative ? -magnitude : magnitude;
    return true;
}

// Parses a coordinate as the map format writes it: a float text whose
// decimal separator is always a full stop. Returns false when it is not one;
// throws Error on a magnitude beyond the double range.
bool ScanCoordinate(std::string_view text, double& value);

}  // namespace helmert
