#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/locale_numbers.h"

namespace helmert {

// The number texts shared by the parameters, the map file and the settings.
//
// A float text: optional spaces, an optional sign, digits, the decimal
// separator and digits (either group may be empty, the separator may be
// missing, but a digit or the separator must stand there), an optional
// exponent (E or e, an optional sign, optional digits), optional spaces.
// An integer text: optional leading spaces, then an optional sign and decimal
// digits, or (without sign) one of $ x X 0x 0X and hexadecimal digits; nothing
// may follow. Decimal values lie in the 32-bit signed range; hexadecimal ones
// fit in 32 bits and are read as signed ($FFFFFFFF is -1).

enum class FloatScan { kOk, kInvalid, kOverflow };

// Parses a float text without throwing. On kOk `value` holds the number (a
// magnitude below the smallest double reads as 0).
FloatScan ScanFloat(std::string_view text, char decimalSeparator, double& value);

// Parses an integer text without throwing; false when it is not one.
bool ScanInteger(std::string_view text, int32_t& value);

// Parses a float text. Throws Error "'<text>' は浮動小数点数ではありません" or,
// for a magnitude beyond the largest double, "浮動小数点数のオーバーフロー".
double ParseFloat(std::string_view text, char decimalSeparator);

// Parses an integer text. Throws Error "'<text>' は整数ではありません".
int32_t ParseInteger(std::string_view text);

// The two messages, quoting `text` (decoded for display when not UTF-8; a
// text longer than 200 bytes as its first 200 bytes and "…").
std::string NotAFloatMessage(std::string_view text);
std::string NotAnIntegerMessage(std::string_view text);
extern const char* const kFloatOverflowMessage;

}  // namespace helmert
