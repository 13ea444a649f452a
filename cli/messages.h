#pragma once

#include <libintl.h>
#include <string>
#include <vector>

// mifrotate's own messages (usage errors, warnings, progress, summary, help)
// are English texts looked up in the "mifrotate" catalogue of the locale's
// language (LC_ALL, LC_MESSAGES, LANG). The conversion's own messages come
// from the core as they are and are not looked up.
#define _(text) gettext(text)
// Marks a text for the catalogue where it is defined; _() looks it up later.
#define N_(text) text

namespace helmert {

// Picks the language of the messages from the environment and finds the
// catalogues: beside the executable at `executablePath` as installed (or as
// laid out in a build tree), else in the folder the build installs them to.
// A language whose locale is not installed on the system still gets its
// catalogue. Numbers keep the C library's plain formats.
void InitMessages(const std::string& executablePath);

// A translated `format` with %1, %2, ... replaced by `arguments`; the numbered
// places let a translation put them in its own order.
std::string Fill(const char* format, const std::vector<std::string>& arguments);

}  // namespace helmert
