/*
 * Turns doubles into the two text forms used by the settings file and the window's fields.
 * FormatGeneral takes to_chars' scientific output at 15 significant digits and rebuilds it as
 * plain or exponent notation. FormatSeconds pads a fixed five-decimal form to eight characters.
 * Both put the caller's separator where a full stop would be, so the result does not depend on the
 * C locale.
 */
#include "value_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace helmert {

std::string FormatGeneral(double value, char decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

    // to_chars rounds correctly and ignores the C locale: "-d.dddddddddddddde+XX".
    char buffer[32];
    // A precision of 14 after the point gives 15 significant digits: 0.1 + 0.2 prints as
    // 3.00000000000000e-01, so the binary noise past the 15th digit rounds away.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    std::string_view text(buffer, end - buffer);
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const size_t e = text.find('e');
    // The exponent after 'e' carries its sign and at least two digits, such as "-04" or "+20";
    // atoi reads these as -4 and 20.
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string digits;
    digits += text[0];
    // The leading digit is joined to the fraction, skipping the point at index 1, and trailing
    // zeros are then dropped: 1.25000000000000e+01 leaves "125".
    digits += text.substr(2, e - 2);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.empty()) return "0";  // also negative zero

    std::string result = negative ? "-" : "";
    // Plain notation covers exponents -4 through 14, which are the magnitudes from 0.0001 up to
    // just below 1E15.
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            result += '0';
            result += decimalSeparator;
            // After "0" and the separator, -exponent-1 zeros come before the digits: 1.5e-4 has
            // exponent -4, giving three zeros and then "0.00015".
            result.append(static_cast<size_t>(-exponent - 1), '0');
            result += digits;
        } else {
            // With exponent 1 and digits "125", the first two digits form the integer part and
            // give 12.5; 5e2 has the single digit "5", so two zeros pad it to 500 with no
            // separator.
            const size_t integerDigits = static_cast<size_t>(exponent) + 1;
            result += digits.substr(0, integerDigits);
            if (digits.size() < integerDigits) {
                result.append(integerDigits - digits.size(), '0');
            } else if (digits.size() > integerDigits) {
                result += decimalSeparator;
                result += digits.substr(integerDigits);
            }
        }
    } else {
        // Outside that range, one digit comes first, then the remaining digits after the
        // separator, then E. std::to_string writes the exponent with no plus sign and no padding:
        // 1.5e20 gives 1.5E20, and 1e-5 gives 1E-5.
        result += digits[0];
        if (digits.size() > 1) result += decimalSeparator + digits.substr(1);
        result += 'E';
        result += std::to_string(exponent);
    }
    return result;
}

std::string FormatSeconds(double value, char decimalSeparator) {
    // Wide enough for the largest double in fixed notation.
    char buffer[400];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5).ptr;
    std::string result(buffer, static_cast<size_t>(end - buffer));
    const size_t point = result.find('.');
    // to_chars always writes a full stop in fixed notation; it is replaced here by the caller's
    // separator.
    if (point != std::string::npos) result[point] = decimalSeparator;
    // Left-padding to width 8 copies printf "%8.5f": 0 becomes "0.00000" (7 characters) plus one
    // space. Longer results are not cut.
    if (result.size() < 8) result.insert(0, 8 - result.size(), ' ');
    return result;
}

}  // namespace helmert
