#include "platform/locale_numbers.h"

#include <langinfo.h>
#include <locale.h>

namespace helmert {

// Reads LC_NUMERIC from the environment into a locale of its own, so the process's locale is
// neither used nor changed.
char LocaleDecimalSeparator() {
    locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    char separator = (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') ? radix[0] : '.';
    freelocale(locale);
    return separator;
}

}  // namespace helmert
