#pragma once

namespace helmert {

// The short usage lines shown after a usage error.
extern const char* const kUsageLines;

// The --help text in English and in Japanese (UTF-8).
extern const char* const kHelpEnglish;
extern const char* const kHelpJapanese;

}  // namespace helmert
