#pragma once

namespace helmert {

// The short usage lines shown after a usage error, and the --help text, in
// English; look them up with _() to show them in the language of the
// messages.
extern const char* const kUsageLines;
extern const char* const kHelp;

}  // namespace helmert
