#include "numbers/coordinate_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/error.h"
#include "numbers/decimal_rounding.h"
#include "numbers/number_syntax.h"

namespace helmert {
namespace {

constexpr double kExactLimit = 9007199254740992.0;  // 2^53

constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};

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

// Writes "%.*f" of `value` with D decimals ending at `end`; returns where it
// starts. Only for finite values below 2^53 in magnitude.
template <int D>
[[gnu::always_inline]] inline char* FormatFixedBackwards(double value, char* end) {
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // Below 2^53 the signed conversions are exact and cheaper than unsigned ones.
    const int64_t integer = static_cast<int64_t>(magnitude);
    const double fraction = magnitude - static_cast<double>(integer);  // exact
    uint64_t integerPart = static_cast<uint64_t>(integer);
    uint64_t units = 0;
    if (fraction != 0) {
        units = RoundFractionExactly<D>(fraction);
        if (units == kPowersOfTen[D]) {
            ++integerPart;
            units = 0;
        }
    }
    char* p = end;
    // The decimals, zero-padded, three at a time from the right; the last
    // group (all of them for three decimals) is below 1000 as it stands.
    uint32_t decimals = static_cast<uint32_t>(units);
    int left = D;
    for (; left > 3; left -= 3) {
        p -= 3;
        std::memcpy(p, kTriples.digits[decimals % 1000], 3);
        decimals /= 1000;
    }
    p -= left;
    std::memcpy(p, kTriples.digits[decimals] + 3 - left, static_cast<size_t>(left));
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
bool IsFastDecimals(int decimals) { return decimals >= kFastDecimalsMin && decimals <= kFastDecimalsMax; }

// Writes the field of `value` at `out` and moves `out` to its end.
template <int D>
[[gnu::always_inline]] inline void WriteField(char*& out, double value) {
    // Format behind 13 spaces and take the field from the end. A field is at
    // most 28 characters; copying a fixed 32 lets the copy be inlined.
    constexpr size_t kCopy = D <= 3 ? 24 : 32;
    char buffer[80];
    char* end = buffer + 40;
    std::memset(end - 13, ' ', 13);
    char* start = FormatFixedBackwards<D>(value, end);
    if (end - start >= 13) {
        *--start = ' ';
    } else {
        start = end - 13;
    }
    std::memcpy(out, start, kCopy);
    out += end - start;
}

template <int D>
void WritePair(char*& out, double first, double second) {
    WriteField<D>(out, first);
    WriteField<D>(out, second);
}

}  // namespace

void AppendFixed(std::string& out, double value, int decimals) {
    char buffer[400];
    char* end = buffer + sizeof buffer;
    if (FitsFastPath(value) && IsFastDecimals(decimals)) {
        char* start = nullptr;
        switch (decimals) {
        case 3: start = FormatFixedBackwards<3>(value, end); break;
        case 4: start = FormatFixedBackwards<4>(value, end); break;
        case 5: start = FormatFixedBackwards<5>(value, end); break;
        case 6: start = FormatFixedBackwards<6>(value, end); break;
        case 7: start = FormatFixedBackwards<7>(value, end); break;
        case 8: start = FormatFixedBackwards<8>(value, end); break;
        default: start = FormatFixedBackwards<9>(value, end); break;
        }
        out.append(start, end);
        return;
    }
    // Huge values, non-finite ones and other counts are rare; the library's
    // exact conversion prints them as printf does.
    auto result = std::to_chars(buffer, end, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

void AppendAlignedField(std::string& out, std::string_view text, size_t width) {
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    } else {
        out += ' ';
    }
    out += text;
}

bool WriteCoordinatePair(char*& out, double first, double second, int decimals) {
    if (!FitsFastPath(first) || !FitsFastPath(second)) return false;
    switch (decimals) {
    case 3: WritePair<3>(out, first, second); return true;
    case 4: WritePair<4>(out, first, second); return true;
    case 5: WritePair<5>(out, first, second); return true;
    case 6: WritePair<6>(out, first, second); return true;
    case 7: WritePair<7>(out, first, second); return true;
    case 8: WritePair<8>(out, first, second); return true;
    case 9: WritePair<9>(out, first, second); return true;
    default: return false;
    }
}

void AppendCoordinateField(std::string& out, double value, int decimals) {
    std::string text;
    AppendFixed(text, value, decimals);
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
