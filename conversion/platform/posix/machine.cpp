/*
 * Reports the processor count from the process's affinity mask, the local time through the C
 * library, and the user's languages from the locale variables.
 */
#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <thread>

namespace helmert {

unsigned AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only processors this process may run on; when it cannot be read,
    // the machine's count, at least 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S%z", &local);
    return buffer;
}

std::vector<std::string> UserLanguages() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        const std::string name(value);
        // Encoding and modifier are cut: "ja_JP.UTF-8" gives "ja_JP", then "ja".
        const std::string full = name.substr(0, name.find_first_of(".@"));
        // The first variable set decides: an LC_ALL of "C" gives none even when LANG names a
        // language.
        if (full == "C" || full == "POSIX") return {};
        std::vector<std::string> names{full};
        if (const size_t cut = full.find('_'); cut != std::string::npos) names.push_back(full.substr(0, cut));
        return names;
    }
    return {};
}

}  // namespace helmert
