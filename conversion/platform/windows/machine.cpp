/*
 * Reads facts of the machine and the user's session from Windows: how many processors the process
 * may run on, the local time with its offset from UTC, and the user's interface language as locale
 * names. The functions share no state and may be called in any order.
 */
#include "platform/machine.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <thread>

namespace helmert {

unsigned AvailableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // The set bits of the process affinity mask are the processors the process may use; when the
    // call fails or the mask is empty, the hardware thread count is used, at least 1.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string LocalTimestamp() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = GetTimeZoneInformation(&zone);
    // UTC = local time + bias, in minutes.
    long bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    // The offset is the negated bias: a bias of -60 gives "+0100", a bias of 300 gives "-0500".
    const long offset = -bias;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u%c%02ld%02ld", local.wYear, local.wMonth,
                  local.wDay, local.wHour, local.wMinute, local.wSecond, offset < 0 ? '-' : '+',
                  (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
    return buffer;
}

std::vector<std::string> UserLanguages() {
    wchar_t wide[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), wide, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
        return {};
    }
    std::string name;
    for (const wchar_t* c = wide; *c; ++c) {
        // Locale names are ASCII: "ja-JP", "sr-Latn-RS".
        name += *c == L'-' ? '_' : static_cast<char>(*c & 0x7f);
    }
    std::vector<std::string> names{name};
    // "sr_Latn_RS" also yields "sr", cut at the first underscore; a name without one is returned
    // alone.
    if (const size_t cut = name.find('_'); cut != std::string::npos) names.push_back(name.substr(0, cut));
    return names;
}

}  // namespace helmert
