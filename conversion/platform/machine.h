#pragma once

#include <string>
#include <vector>

namespace helmert {

// What the machine and its clock tell a run.

// The number of processors this process may run on, at least 1.
unsigned AvailableProcessors();

// The local date and time with the offset from UTC, for a log:
// "2026-12-16T09:30:00+0900".
std::string LocalTimestamp();

// The languages the user reads, most precise first ("ja_JP", then "ja"): the
// language of the Windows user interface; on POSIX the first of LC_ALL,
// LC_MESSAGES and LANG that is set. Empty when none is known, or for "C" and
// "POSIX".
std::vector<std::string> UserLanguages();

}  // namespace helmert
