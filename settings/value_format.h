#pragma once

#include <string>

namespace helmert {

// The number forms of the settings file and the window's fields, with
// `decimalSeparator` in place of the full stop.

// General format: rounded to 15 significant digits, trailing zeros dropped;
// plain decimal notation for 0 and for magnitudes from 0.0001 below 1E15
// (12.5, 0.0001, 1000), otherwise one digit, the fraction and an exponent
// without plus sign or leading zeros (1E-5, 1.5E20, -2.5E15).
std::string FormatGeneral(double value, char decimalSeparator);

// Seconds display form, as printf "%8.5f" gives it: " 0.00000", "12.50000".
std::string FormatSeconds(double value, char decimalSeparator);

}  // namespace helmert
