#include "platform/locale_numbers.h"

#include <windows.h>

namespace helmert {

// The decimal symbol of the user's regional settings.
char LocaleDecimalSeparator() {
    wchar_t symbol[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8) == 0) return '.';
    if (symbol[0] == L'\0' || symbol[0] >= 0x80 || symbol[1] != L'\0') return '.';
    return static_cast<char>(symbol[0]);
}

}  // namespace helmert
