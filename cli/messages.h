#pragma once

#include <string>
#include <vector>

// mifrotate's own messages (usage errors, warnings, progress, summary, help)
// are English texts looked up in the "mifrotate" catalogue of the user's
// language: GNU gettext's, from LC_ALL, LC_MESSAGES and LANG, where the
// system has it; on Windows the same .mo catalogues read by the program
// itself, in the language of the Windows user interface. The conversion's own
// messages come from the core as they are and are not looked up. The macros
// keep gettext's names, by which xgettext finds the texts.
#define _(text) ::helmert::Translate(text)
// Marks a text for the catalogue where it is defined; _() looks it up later.
#define N_(text) text
#define ngettext(singular, plural, n) ::helmert::TranslatePlural(singular, plural, n)

namespace helmert {

// Picks the language of the messages and finds the catalogues: beside the
// executable at `executablePath` as installed (or as laid out in a build
// tree), else in the folder the build installs them to. A language whose
// locale is not installed on the system still gets its catalogue. Numbers
// keep the C library's plain formats.
void InitMessages(const std::string& executablePath);

// The translation of `text`, or `text` itself.
const char* Translate(const char* text);

// The translation of `singular`/`plural` for the count `n`.
const char* TranslatePlural(const char* singular, const char* plural, unsigned long n);

// A translated `format` with %1, %2, ... replaced by `arguments`; the numbered
// places let a translation put them in its own order.
std::string Fill(const char* format, const std::vector<std::string>& arguments);

}  // namespace helmert
