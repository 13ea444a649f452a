#pragma once

#include <string>

namespace helmert {

// What the machine and its clock tell a run.

// The number of processors this process may run on, at least 1.
unsigned AvailableProcessors();

// The local date and time with the offset from UTC, for a log:
// "2026-12-16T09:30:00+0900".
std::string LocalTimestamp();

}  // namespace helmert
