/*
 * Reads the centre and azimuth fields into RotationParameters and keeps the azimuth's cosine and
 * sine beside its degrees. It also detects a typed "-0" degrees whose sign the integer parse
 * loses. AsciiForms maps full-width and other input-method characters to ASCII before that check
 * scans the texts.
 */
#include "transforms/rotation.h"

#include <cmath>
#include <numbers>
#include <string>

#include "numbers/number_syntax.h"

namespace helmert {

void ReadParameters(RotationParameters& parameters, std::string_view x, std::string_view y,
                    std::string_view degrees, std::string_view minutes, std::string_view seconds,
                    char decimalSeparator) {
    parameters.CentreX = ParseFloat(x, decimalSeparator);
    parameters.CentreY = ParseFloat(y, decimalSeparator);
    const int32_t d = ParseInteger(degrees);
    const int32_t m = ParseInteger(minutes);
    const double s = ParseFloat(seconds, decimalSeparator);

    const double minutePart = m / 60.0;
    const double secondPart = s / 3600.0;
    double theta;
    // Minutes and seconds take the sign of the degrees: -5°30' gives -5 - 0.5 = -5.5. A "-0"
    // parses to 0 and takes the added branch.
    if (d < 0) {
        theta = (d - minutePart) - secondPart;
    } else {
        theta = (d + minutePart) + secondPart;
    }
    SetAzimuth(parameters, theta);
}

namespace {

// `text` with the full-width digits, signs, full stop and comma, the minus
// sign U+2212 and the ideographic space (UTF-8) in their ASCII forms.
std::string AsciiForms(std::string_view text) {
    std::string ascii;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
        // The i + 2 check ensures all three bytes exist before they are read.
        if (i + 2 < text.size() && byte(i) == 0xEF && (byte(i + 1) == 0xBC || byte(i + 1) == 0xBD)) {
            // U+FF01 to U+FF5E: EF BC 81..BF and EF BD 80..9E.
            const unsigned code = 0xFF00 + ((byte(i + 1) - 0xBC) << 6) + (byte(i + 2) & 0x3F);
            if (code >= 0xFF01 && code <= 0xFF5E) {
                ascii += static_cast<char>(code - 0xFEE0);
                i += 2;
                continue;
            }
        }
        if (i + 2 < text.size() && byte(i) == 0xE2 && byte(i + 1) == 0x88 && byte(i + 2) == 0x92) {
            ascii += '-';  // U+2212
            i += 2;
            continue;
        }
        if (i + 2 < text.size() && byte(i) == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) {
            ascii += ' ';  // U+3000
            i += 2;
            continue;
        }
        ascii += text[i];
    }
    return ascii;
}

}  // namespace

bool DegreesSignIsLost(std::string_view degrees, std::string_view minutes, std::string_view seconds,
                       char decimalSeparator) {
    const std::string d = AsciiForms(degrees);
    const size_t sign = d.find_first_not_of(' ');
    int32_t value = 0;
    // The first non-blank character must be '-' and the integer must scan as zero. Otherwise the
    // sign is either absent or kept by a nonzero value.
    if (sign == std::string::npos || d[sign] != '-' || !ScanInteger(d, value) || value != 0) return false;
    int32_t m = 0;
    double s = 0;
    if (!ScanInteger(AsciiForms(minutes), m)) return false;
    if (ScanFloat(AsciiForms(seconds), decimalSeparator, s) != FloatScan::kOk) return false;
    return m != 0 || s != 0;
}

void SetAzimuth(RotationParameters& parameters, double degrees) {
    // AzimuthDegrees keeps the value as given, while cos and sin use radians.
    const double radians = degrees * (std::numbers::pi / 180.0);
    parameters.AzimuthDegrees = degrees;
    parameters.CosAzimuth = std::cos(radians);
    parameters.SinAzimuth = std::sin(radians);
}

}  // namespace helmert
