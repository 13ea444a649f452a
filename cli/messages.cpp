/*
 * Fills numbered places in a format, one character at a time.
 */
#include "messages.h"

namespace helmert {

std::string Fill(const char* format, const std::vector<std::string>& arguments) {
    std::string out;
    for (const char* p = format; *p; ++p) {
        // A single digit is read: "%10" is %1 then "0"; %0 or too high stays.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && static_cast<size_t>(p[1] - '1') < arguments.size()) {
            out += arguments[p[1] - '1'];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace helmert
