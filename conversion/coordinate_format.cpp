#include "coordinate_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "error.h"
#include "number_syntax.h"

namespace helmert {
namespace {

constexpr double kExactLimit = 9007199254740992.0;  // 2^53


}  // namespace

namespace {

// The thousandths of `fraction` (in [0, 1)) rounded as its exact decimal
// value says, ties to even; 1000 when it rounds up to the next unit.
uint64_t RoundedThousandths(double fraction) {
    // The product is within 2^-43 of the exact one: unless it lies that close
    // to a half, rounding it rounds the exact value the same way.
    const double scaled = fraction * 1000.0;
    const uint64_t whole = static_cast<uint64_t>(static_cast<int64_t>(scaled));
    const double rest = scaled - static_cast<double>(whole);
    if (rest < 0.5 - 1e-9) return whole;
    if (rest > 0.5 + 1e-9) return whole + 1;
    // Near a tie: fraction = mantissa * 2^-shift exactly; round
    // mantissa * 1000 / 2^shift in integers.
    int exponent = 0;
    const double normalised = std::frexp(fraction, &exponent);
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(normalised, 53));
    const int shift = 53 - exponent;
    if (shift >= 128) return 0;
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * 1000u;
    uint64_t result = static_cast<uint64_t>(product >> shift);
    const unsigned __int128 remainder = product - (static_cast<unsigned __int128>(result) << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (result & 1) != 0)) ++result;
    return result;
}

// The three digits of every number below 1000, zero-padded.
struct DigitTriples {
    char digits[1000][4];
    constexpr DigitTriples() : digits() {
        for (int i = 0; i < 1000; ++i) {
            digits[i][0] = static_cast<char>('0' + i / 100);
            digits[i][1] = static_cast<char>('0' + i / 10 % 10);
            digits[i][2] = static_cast<char>('0' + i % 10);
            digits[i][3] = '\0';
        }
    }
};
constexpr DigitTriples kTriples;

// Writes "%.3f" of `value` ending at `end`; returns where it starts. Only for
// finite values below 2^53 in magnitude.
[[gnu::always_inline]] inline char* FormatFixed3Backwards(double value, char* end) {
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // Below 2^53 the signed conversions are exact and cheaper than unsigned ones.
    const int64_t integer = static_cast<int64_t>(magnitude);
    const double fraction = magnitude - static_cast<double>(integer);  // exact
    uint64_t integerPart = static_cast<uint64_t>(integer);
    uint64_t thousandths = 0;
    if (fraction != 0) {
        thousandths = RoundedThousandths(fraction);
        if (thousandths == 1000) {
            ++integerPart;
            thousandths = 0;
        }
    }
    char* p = end - 3;
    std::memcpy(p, kTriples.digits[thousandths], 3);
    *--p = '.';
    // Three digits at a time, in cheaper 32-bit steps once the rest fits.
    while (integerPart >= 0x100000000ull) {
        p -= 3;
        std::memcpy(p, kTriples.digits[integerPart % 1000], 3);
        integerPart /= 1000;
    }
    uint32_t leading = static_cast<uint32_t>(integerPart);
    while (leading >= 1000) {
        p -= 3;
        std::memcpy(p, kTriples.digits[leading % 1000], 3);
        leading /= 1000;
    }
    if (leading >= 100) {
        p -= 3;
        std::memcpy(p, kTriples.digits[leading], 3);
    } else if (leading >= 10) {
        p -= 2;
        std::memcpy(p, kTriples.digits[leading] + 1, 2);
    } else {
        *--p = static_cast<char>('0' + leading);
    }
    if (negative) *--p = '-';
    return p;
}

bool FitsFastPath(double value) { return std::fabs(value) < kExactLimit; }

}  // namespace

void AppendFixed3(std::string& out, double value) {
    if (!FitsFastPath(value)) {
        // Huge values and non-finite ones are rare; the library's exact
        // conversion prints them as printf does.
        char buffer[400];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
        out.append(buffer, result.ptr);
        return;
    }
    char buffer[32];
    char* end = buffer + sizeof buffer;
    out.append(FormatFixed3Backwards(value, end), end);
}

void AppendAlignedField(std::string& out, std::string_view text, size_t width) {
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    } else {
        out += ' ';
    }
    out += text;
}

bool WriteCoordinateField(char*& out, double value) {
    if (!FitsFastPath(value)) return false;
    // Format behind 13 spaces and take the field from the end. A field is at
    // most 23 characters; copying a fixed 24 lets the copy be inlined.
    constexpr size_t kCopy = 24;
    char buffer[64];
    char* end = buffer + 32;
    std::memset(end - 13, ' ', 13);
    char* start = FormatFixed3Backwards(value, end);
    if (end - start >= 13) {
        *--start = ' ';
    } else {
        start = end - 13;
    }
    std::memcpy(out, start, kCopy);
    out += end - start;
    return true;
}

void AppendCoordinateField(std::string& out, double value) {
    char buffer[32];
    char* end = buffer;
    if (WriteCoordinateField(end, value)) {
        out.append(buffer, end);
        return;
    }
    std::string text;
    AppendFixed3(text, value);
    AppendAlignedField(out, text, 13);
}

bool ScanCoordinate(std::string_view text, double& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (ReadPlainDecimal(p, end, value) && p == end) return true;
    switch (ScanFloat(text, '.', value)) {
    case FloatScan::kOk:
        return true;
    case FloatScan::kOverflow:
        throw Error(kFloatOverflowMessage);
    case FloatScan::kInvalid:
        break;
    }
    return false;
}

}  // namespace helmert
