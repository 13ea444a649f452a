#include "numbers/number_syntax.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "base/error.h"
#include "platform/text_encoding.h"

namespace helmert {

const char* const kFloatOverflowMessage = "浮動小数点数のオーバーフロー";

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Rough decimal exponent of a number given as digit groups, enough to tell a
// value far below 1 from one far above it.
long long DecimalMagnitude(const char* intBegin, const char* intEnd, const char* fracBegin,
                           const char* fracEnd, const char* expBegin, const char* expEnd,
                           bool expNegative) {
    long long exponent = 0;
    for (const char* q = expBegin; q < expEnd; ++q) {
        if (exponent < 1000000000000LL) exponent = exponent * 10 + (*q - '0');
    }
    if (expNegative) exponent = -exponent;
    while (intBegin < intEnd && *intBegin == '0') ++intBegin;
    if (intBegin < intEnd) return exponent + (intEnd - intBegin);
    const char* q = fracBegin;
    while (q < fracEnd && *q == '0') ++q;
    return exponent - (q - fracBegin);
}

// True when the significant digits of the number (its integer and fraction
// digits without leading zeros) are at most `limit`, compared as the digits
// of two numbers of the same magnitude.
bool LeadingDigitsAtMost(const char* intBegin, const char* intEnd, const char* fracBegin, const char* fracEnd,
                         std::string_view limit) {
    std::string digits(intBegin, intEnd);
    digits.append(fracBegin, fracEnd);
    digits.erase(0, digits.find_first_not_of('0'));
    const std::string_view head = std::string_view(digits).substr(0, limit.size());
    if (head != limit) return head < limit;
    return digits.find_first_not_of('0', limit.size()) == std::string::npos;
}

}  // namespace

FloatScan ScanFloat(std::string_view text, char decimalSeparator, double& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* intBegin = p;
    while (p < end && IsDigit(*p)) ++p;
    const char* intEnd = p;
    const char* fracBegin = p;
    const char* fracEnd = p;
    bool separator = false;
    if (p < end && *p == decimalSeparator) {
        separator = true;
        fracBegin = ++p;
        while (p < end && IsDigit(*p)) ++p;
        fracEnd = p;
    }
    if (intBegin == intEnd && fracBegin == fracEnd && !separator) return FloatScan::kInvalid;

    bool expNegative = false;
    const char* expBegin = p;
    const char* expEnd = p;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            expNegative = *p == '-';
            ++p;
        }
        expBegin = p;
        while (p < end && IsDigit(*p)) ++p;
        expEnd = p;
    }
    if (p != end) return FloatScan::kInvalid;

    // Rebuild the number in the one form from_chars reads. Most texts are
    // short, so a small stack buffer serves; longer ones go to the heap.
    char small[64];
    std::string large;
    const size_t needed = (intEnd - intBegin) + (fracEnd - fracBegin) + (expEnd - expBegin) + 8;
    char* buf = small;
    if (needed > sizeof small) {
        large.resize(needed);
        buf = large.data();
    }
    char* out = buf;
    *out++ = '0';
    for (const char* q = intBegin; q < intEnd; ++q) *out++ = *q;
    if (fracBegin != fracEnd) {
        *out++ = '.';
        for (const char* q = fracBegin; q < fracEnd; ++q) *out++ = *q;
    }
    if (expBegin != expEnd) {
        *out++ = 'e';
        if (expNegative) *out++ = '-';
        for (const char* q = expBegin; q < expEnd; ++q) *out++ = *q;
    }

    double result = 0;
    auto [ptr, ec] = std::from_chars(buf, out, result);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: either too small (reads as 0), too large
        // for a double (overflow), or too large to be read at all.
        long double wide = 0;
        auto [widePtr, wideEc] = std::from_chars(buf, out, wide);
        (void)widePtr;
        if (wideEc == std::errc::result_out_of_range) {
            // Even the extended range is exceeded, or the library reads no
            // wider type (MinGW's): tiny values still read as 0, values up to
            // the largest long double (1.18973149535723176502e4932) overflow,
            // larger ones do not parse at all.
            const long long magnitude =
                DecimalMagnitude(intBegin, intEnd, fracBegin, fracEnd, expBegin, expEnd, expNegative);
            if (magnitude < 0) {
                value = 0;
                return FloatScan::kOk;
            }
            if (magnitude < 4933) return FloatScan::kOverflow;
            if (magnitude > 4933) return FloatScan::kInvalid;
            return LeadingDigitsAtMost(intBegin, intEnd, fracBegin, fracEnd, "118973149535723176502")
                       ? FloatScan::kOverflow
                       : FloatScan::kInvalid;
        }
        if (wide > static_cast<long double>(DBL_MAX)) return FloatScan::kOverflow;
        result = 0;
    } else if (ec != std::errc() || ptr != out) {
        return FloatScan::kInvalid;
    }
    value = negative ? -result : result;
    return FloatScan::kOk;
}

bool ScanInteger(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string_view rest = text.substr(i);
    if (rest.empty()) return false;

    size_t hexStart = 0;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        hexStart = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hexStart = 2;
    }
    if (hexStart != 0) {
        std::string_view digits = rest.substr(hexStart);
        if (digits.empty()) return false;
        uint64_t v = 0;
        for (char c : digits) {
            int h = HexValue(c);
            if (h < 0) return false;
            v = v * 16 + h;
            if (v > 0xFFFFFFFFull) return false;
        }
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }

    bool negative = false;
    size_t k = 0;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        k = 1;
    }
    if (k == rest.size()) return false;
    int64_t v = 0;
    for (; k < rest.size(); ++k) {
        if (!IsDigit(rest[k])) return false;
        v = v * 10 + (rest[k] - '0');
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return false;
    value = static_cast<int32_t>(v);
    return true;
}

namespace {

// A longer text is quoted by its beginning, so that the message stays short.
constexpr size_t kLongestQuote = 200;

std::string QuotedMessage(std::string_view text, std::string_view tail) {
    const size_t shown = CharacterBoundary(text, kLongestQuote);
    std::string message = "'";
    message += DisplayText(text.substr(0, shown));
    if (shown < text.size()) message += "…";
    message += "' ";
    message += tail;
    return message;
}

}  // namespace

std::string NotAFloatMessage(std::string_view text) { return QuotedMessage(text, "は浮動小数点数ではありません"); }

std::string NotAnIntegerMessage(std::string_view text) { return QuotedMessage(text, "は整数ではありません"); }

double ParseFloat(std::string_view text, char decimalSeparator) {
    double value = 0;
    switch (ScanFloat(text, decimalSeparator, value)) {
    case FloatScan::kOk:
        return value;
    case FloatScan::kOverflow:
        throw Error(kFloatOverflowMessage);
    case FloatScan::kInvalid:
        break;
    }
    throw Error(NotAFloatMessage(text));
}

int32_t ParseInteger(std::string_view text) {
    int32_t value = 0;
    if (!ScanInteger(text, value)) throw Error(NotAnIntegerMessage(text));
    return value;
}

}  // namespace helmert
