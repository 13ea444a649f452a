// The messages on Windows, which has no gettext: the same .mo catalogues,
// read by the program, in the language of the user's Windows interface.

#include "messages.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mo_catalogue.h"

namespace helmert {
namespace {

MoCatalogue g_catalogue;
UINT g_consoleCodePage = 0;

// The console's code page as the program found it, given back at the end.
void RestoreConsoleCodePage() {
    if (g_consoleCodePage != 0) SetConsoleOutputCP(g_consoleCodePage);
}

// The names of the user interface's language to look for, most precise first:
// "ja_JP", then "ja".
std::vector<std::string> UiLanguageNames() {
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
    if (const size_t cut = name.find('_'); cut != std::string::npos) names.push_back(name.substr(0, cut));
    return names;
}

// The folder of the running executable.
std::filesystem::path ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

void InitMessages(const std::string&) {
    // The program writes UTF-8: a console shows it as such while it runs
    // (Japanese text in a Japanese console included).
    if (const UINT codePage = GetConsoleOutputCP(); codePage != 0 && codePage != CP_UTF8) {
        g_consoleCodePage = codePage;
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreConsoleCodePage);
    }
    const std::filesystem::path folder = ExecutableFolder() / HELMERT_LOCALE_FROM_BIN;
    for (const std::string& language : UiLanguageNames()) {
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
