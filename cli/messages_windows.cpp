// The messages on Windows, which has no gettext: the same .mo catalogues,
// read by the program, in the language of the user's Windows interface.

#include "messages.h"

#include <filesystem>
#include <string>

#include "mo_catalogue.h"
#include "platform/machine.h"
#include "platform/terminal.h"

namespace helmert {
namespace {

MoCatalogue g_catalogue;

}  // namespace

void InitMessages(const std::string& executablePath) {
    // The program writes UTF-8: a console shows it as such while it runs
    // (Japanese text in a Japanese console included).
    ShowUtf8InConsole();
    const std::filesystem::path folder =
        std::filesystem::u8path(executablePath).parent_path() / HELMERT_LOCALE_FROM_BIN;
    for (const std::string& language : UserLanguages()) {
        const std::filesystem::path file = folder / language / "LC_MESSAGES" / "mifrotate.mo";
        const std::u8string name = file.u8string();
        g_catalogue = MoCatalogue::FromFile(std::string(name.begin(), name.end()));
        if (!g_catalogue.Empty()) return;
    }
}

const char* Translate(const char* text) { return g_catalogue.Translate(text); }

const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) {
    return g_catalogue.TranslatePlural(singular, plural, n);
}

}  // namespace helmert
