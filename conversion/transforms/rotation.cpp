#include "transforms/rotation.h"

#include <cmath>
#include <numbers>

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
    if (d < 0) {
        theta = (d - minutePart) - secondPart;
    } else {
        theta = (d + minutePart) + secondPart;
    }
    SetAzimuth(parameters, theta);
}

void SetAzimuth(RotationParameters& parameters, double degrees) {
    const double radians = degrees * (std::numbers::pi / 180.0);
    parameters.AzimuthDegrees = degrees;
    parameters.CosAzimuth = std::cos(radians);
    parameters.SinAzimuth = std::sin(radians);
}

}  // namespace helmert
