#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace helmert {

// The translations of one GNU message catalogue (.mo, as msgfmt writes it),
// read without the C library's gettext: for systems that have none.
class MoCatalogue {
public:
    // An empty catalogue: every text stays as it is.
    MoCatalogue() = default;

    // Reads the catalogue from the bytes of a .mo file, either byte order.
    // Bytes that are no catalogue, or whose tables reach past their end, give
    // an empty catalogue; an entry whose text lies outside them is left out.
    static MoCatalogue FromBytes(std::string_view bytes);

    // Reads the .mo file at `path`; a file that cannot be read gives an
    // empty catalogue.
    static MoCatalogue FromFile(const std::string& path);

    bool Empty() const { return m_translations.empty(); }

    // The translation of `text`, or `text` itself when there is none.
    const char* Translate(const char* text) const;

    // The form of `singular`/`plural` for the count `n`, chosen by the
    // catalogue's Plural-Forms rule; without a translation, `singular` for 1
    // and `plural` otherwise.
    const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_translations;
    std::string m_pluralRule = "n != 1";
    unsigned long m_pluralCount = 2;
};

// The value of a Plural-Forms rule such as "n%10==1 && n%100!=11 ? 0 : 1" for
// the count `n`: C's integer operators ?:, ||, &&, ==, !=, <, <=, >, >=, +,
// -, *, /, %, ! and parentheses on n and decimal numbers. A rule that does
// not parse, or divides by zero, gives 0.
unsigned long PluralIndex(std::string_view rule, unsigned long n);

}  // namespace helmert
