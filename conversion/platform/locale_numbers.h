#pragma once

namespace helmert {

// The decimal separator of the user's locale (LC_NUMERIC from the
// environment on POSIX, the user's regional settings on Windows), '.' when it
// is not a single byte.
char LocaleDecimalSeparator();

}  // namespace helmert
