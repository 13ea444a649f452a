// Fuzzes the float and integer texts: every text either parses or fails with
// its documented message quoting the text; a parsed integer prints back to a
// text that parses to the same value, a parsed float is finite.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/error.h"

namespace {

// what() ends at the first NUL byte a quoted text may hold.
bool SameMessage(const helmert::Error& error, const std::string& expected) {
    return std::string_view(error.what()) == std::string_view(expected.c_str());
}

}  // namespace
#include "numbers/number_syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (char separator : {'.', ','}) {
        double value = 0;
        const helmert::FloatScan scan = helmert::ScanFloat(text, separator, value);
        if (scan == helmert::FloatScan::kOk && !std::isfinite(value)) std::abort();
        try {
            const double parsed = helmert::ParseFloat(text, separator);
            if (scan != helmert::FloatScan::kOk || !(parsed == value || (std::isnan(parsed) && std::isnan(value))))
                std::abort();
        } catch (const helmert::Error& error) {
            const std::string expected = scan == helmert::FloatScan::kOverflow ? helmert::kFloatOverflowMessage
                                                                               : helmert::NotAFloatMessage(text);
            if (scan == helmert::FloatScan::kOk || !SameMessage(error, expected)) std::abort();
        }
    }
    int32_t integer = 0;
    if (helmert::ScanInteger(text, integer)) {
        int32_t again = 0;
        if (!helmert::ScanInteger(std::to_string(integer), again) || again != integer) std::abort();
        if (helmert::ParseInteger(text) != integer) std::abort();
    } else {
        try {
            helmert::ParseInteger(text);
            std::abort();
        } catch (const helmert::Error& error) {
            if (!SameMessage(error, helmert::NotAnIntegerMessage(text))) std::abort();
        }
    }
    return 0;
}
