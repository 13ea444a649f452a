#pragma once

#include <string_view>
#include <utility>

namespace helmert {

// The centre and azimuth of one conversion run. All zero until filled by
// ReadParameters.
struct RotationParameters {
    double CentreX = 0;
    double CentreY = 0;
    double AzimuthDegrees = 0;
    double CosAzimuth = 0;
    double SinAzimuth = 0;
};

// Parses the texts of the centre X, centre Y, degrees, minutes and seconds
// fields, in that order, assigning each value as soon as it is parsed.
// Degrees and minutes are integers, the others floats with `decimalSeparator`.
// A negative degree count subtracts minutes and seconds, otherwise they are
// added. Throws Error with the number message of the first bad text; fields
// assigned before it keep their new values, the angle its old one.
void ReadParameters(RotationParameters& parameters, std::string_view x, std::string_view y,
                    std::string_view degrees, std::string_view minutes, std::string_view seconds,
                    char decimalSeparator);

// True when the degrees text reads as minus zero ("-0", also in the
// full-width forms an input method types, such as "−０") while the minutes or
// seconds are not zero. ReadParameters then adds the minutes and seconds, as
// for any degree count that is not negative, so the angle turned is positive:
// the caller should say which angle is used. False when a text does not parse.
bool DegreesSignIsLost(std::string_view degrees, std::string_view minutes, std::string_view seconds,
                       char decimalSeparator);

// Sets the azimuth to `degrees`, with its cosine and sine.
void SetAzimuth(RotationParameters& parameters, double degrees);

// Rotates the pair (p, q) of a map file about (CentreY, CentreX): the centre
// Y value goes with the first number, the centre X value with the second.
// A positive azimuth turns counter-clockwise with p drawn to the right.
inline std::pair<double, double> RotatePoint(const RotationParameters& r, double p, double q) {
    const double u = p - r.CentreY;
    const double v = q - r.CentreX;
    const double pu = u * r.CosAzimuth;
    const double pv = v * r.SinAzimuth;
    const double qu = u * r.SinAzimuth;
    const double qv = v * r.CosAzimuth;
    return {(pu - pv) + r.CentreY, (qu + qv) + r.CentreX};
}

}  // namespace helmert
