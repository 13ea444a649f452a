#pragma once

#include <string>
#include <unordered_map>

#include "platform/machine.h"  // LocalTimestamp

namespace helmert {

// What the log file `path` (lines of LogLine) says of the outputs it names:
// for each output, by LogOutputKey of its name, the parameters field of its
// last record with the outcome "converted". Lines of another form are passed
// over. Empty when the file does not exist; throws Error with the I/O message
// when it exists and cannot be read.
std::unordered_map<std::string, std::string> LoggedParameters(const std::string& path);

// The key of an output name in LoggedParameters: the name with "." and
// repeated slashes taken out.
std::string LogOutputKey(const std::string& output);

}  // namespace helmert
