// The messages through GNU gettext, on systems whose C library has it.

#include "messages.h"

#undef ngettext
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace helmert {
namespace {

constexpr const char* kDomain = "mifrotate";

// The locale name the C library would take for messages: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::string MessagesLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return {};
}

}  // namespace

void InitMessages(const std::string& executablePath) {
    // Only the messages follow the locale: the summary's numbers and the
    // JSON keep their full stop whatever LC_NUMERIC says.
    if (!std::setlocale(LC_MESSAGES, "")) {
        // The language's locale is not installed (a container, a minimal
        // system). The catalogue is still there: name its language, which
        // gettext honours under any locale but plain C.
        const std::string name = MessagesLocaleName();
        const std::string language = name.substr(0, name.find_first_of("_.@"));
        if (!language.empty() && language != "C" && language != "POSIX" && std::setlocale(LC_MESSAGES, "C.UTF-8")) {
            setenv("LANGUAGE", language.c_str(), 0);
        }
    }

    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path beside = (fs::path(executablePath).parent_path() / HELMERT_LOCALE_FROM_BIN).lexically_normal();
    const fs::path folder = fs::is_directory(beside, error) ? beside : fs::path(HELMERT_INSTALL_LOCALEDIR);
    bindtextdomain(kDomain, folder.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    textdomain(kDomain);
}

const char* Translate(const char* text) { return gettext(text); }

const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) {
    return ngettext(singular, plural, n);
}

}  // namespace helmert
