#include "coordinate_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "error.h"
#include "number_syntax.h"

namespace helmert {
namespace {

constexpr double kExactLimit = 9007199254740992.0;  // 2^53

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

void AppendFixed3(std::string& out, double value) {
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (!(magnitude < kExactLimit)) {
        // Huge values and non-finite ones are rare; the library's exact
        // conversion prints them as printf does.
        char buffer[400];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
        out.append(buffer, result.ptr);
        return;
    }
    uint64_t integerPart = static_cast<uint64_t>(magnitude);
    const double fraction = magnitude - static_cast<double>(integerPart);  // exact
    uint64_t thousandths = 0;
    if (fraction != 0) {
        // fraction = mantissa * 2^-shift exactly; round mantissa * 1000 / 2^shift
        // to the nearest integer, ties to even, as the exact decimal value says.
        int exponent = 0;
        const double normalised = std::frexp(fraction, &exponent);
        const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(normalised, 53));
        const int shift = 53 - exponent;
        if (shift < 128) {
            const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000u;
            thousandths = static_cast<uint64_t>(scaled >> shift);
            const unsigned __int128 remainder = scaled - (static_cast<unsigned __int128>(thousandths) << shift);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            if (remainder > half || (remainder == half && (thousandths & 1) != 0)) ++thousandths;
        }
        if (thousandths == 1000) {
            ++integerPart;
            thousandths = 0;
        }
    }
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    *--p = static_cast<char>('0' + thousandths % 10);
    *--p = static_cast<char>('0' + thousandths / 10 % 10);
    *--p = static_cast<char>('0' + thousandths / 100);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + integerPart % 10);
        integerPart /= 10;
    } while (integerPart != 0);
    if (negative) *--p = '-';
    out.append(p, end);
}

void AppendAlignedField(std::string& out, std::string_view text, size_t width) {
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    } else {
        out += ' ';
    }
    out += text;
}

void AppendCoordinateField(std::string& out, double value) {
    const size_t start = out.size();
    out.append(13, ' ');
    AppendFixed3(out, value);
    const size_t length = out.size() - start - 13;
    // Keep 13 - length of the spaces, at least one.
    const size_t keep = length < 13 ? 13 - length : 1;
    out.erase(start, 13 - keep);
}

bool ScanCoordinate(std::string_view text, double& value) {
    // Most coordinates are short plain decimals: their digits form an exact
    // integer and one division by an exact power of ten rounds correctly.
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t digits = 0;
    int count = 0;
    int fractionDigits = 0;
    bool separator = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
            if (separator) ++fractionDigits;
        } else if (c == '.' && !separator) {
            separator = true;
        } else {
            break;
        }
    }
    if (p == end && count > 0 && count <= 15) {
        const double magnitude = static_cast<double>(digits) / kPowersOfTen[fractionDigits];
        value = negative ? -magnitude : magnitude;
        return true;
    }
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
