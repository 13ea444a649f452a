/*
 * Reads a GNU .mo message catalogue into a map from each source text to its translated forms, and
 * looks texts up in it. FromBytes reads the header words with Word, in the byte order that the
 * first word reveals. It fetches each string pair through Text and splits plural forms at NUL. It
 * then takes the Plural-Forms rule and count from the entry with the empty key and drops that
 * entry. TranslatePlural evaluates the stored rule through PluralIndex, a recursive PluralRule
 * parser over C's integer operators.
 */
#include "mo_catalogue.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace helmert {
namespace {

// Read with swapped false, a file in the other byte order yields kSwappedMagic, which is the same
// four bytes reversed; FromBytes then reads every later word with swapped true.
constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kSwappedMagic = 0xde120495;

// The 32-bit word at `offset` of `bytes` in the catalogue's byte order, if
// the bytes reach that far.
std::optional<uint32_t> Word(std::string_view bytes, uint64_t offset, bool swapped) {
    // The first test comes before the subtraction, so an offset past the end cannot make size -
    // offset wrap around.
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // With swapped false the byte at offset+3 becomes the most significant, so the bytes de 12
        // 04 95 read as 0x950412de; with swapped true the byte at offset comes first.
        const auto byte = static_cast<uint8_t>(bytes[offset + (swapped ? i : 3 - i)]);
        value = value << 8 | byte;
    }
    return value;
}

// The string whose length and offset stand in the table entry at `entry`.
std::optional<std::string_view> Text(std::string_view bytes, uint64_t entry, bool swapped) {
    const auto length = Word(bytes, entry, swapped);
    const auto offset = Word(bytes, entry + 4, swapped);
    // The length is compared with the bytes left after the offset rather than adding the two, so
    // large values cannot overflow; a bad entry gives nullopt.
    if (!length || !offset || *offset > bytes.size() || bytes.size() - *offset < *length) return std::nullopt;
    return bytes.substr(*offset, *length);
}

// A value of the catalogue's header line "Plural-Forms: nplurals=2;
// plural=n != 1;": the text after `name` ("plural=") up to the next ';'.
std::string PluralFormsValue(std::string_view header, std::string_view name) {
    const size_t line = header.find("Plural-Forms:");
    if (line == std::string_view::npos) return {};
    const std::string_view forms = header.substr(line, header.find('\n', line) - line);
    const size_t at = forms.find(name);
    if (at == std::string_view::npos) return {};
    const size_t start = at + name.size();
    return std::string(forms.substr(start, forms.find(';', start) - start));
}

// A recursive reader of the C expressions of Plural-Forms.
class PluralRule {
public:
    PluralRule(std::string_view text, unsigned long n) : m_text(text), m_n(n) {}

    // The cursor is never reset, so each PluralRule serves one evaluation. For "n%10==1 &&
    // n%100!=11 ? 0 : 1" with n = 21, both tests give 1 and the value is 0. With n = 11 the second
    // test gives 0, so the value is 1. Trailing text that no rule consumed also yields nullopt.
    std::optional<unsigned long> Value() {
        const auto value = Conditional();
        Blanks();
        if (!m_ok || m_at != m_text.size()) return std::nullopt;
        return value;
    }

private:
    void Blanks() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }
    bool Take(std::string_view token) {
        Blanks();
        if (m_text.substr(m_at, token.size()) != token) return false;
        // "<" is not the start of "<=", "!" not of "!=".
        if (token.size() == 1 && m_at + 1 < m_text.size() && m_text[m_at + 1] == '=' &&
            std::strchr("<>!=", token[0]) != nullptr) {
            return false;
        }
        m_at += token.size();
        return true;
    }
    unsigned long Conditional() {
        const unsigned long condition = Or();
        if (!Take("?")) return condition;
        const unsigned long yes = Conditional();
        if (!Take(":")) m_ok = false;
        const unsigned long no = Conditional();
        return condition ? yes : no;
    }
    unsigned long Or() {
        unsigned long value = And();
        while (Take("||")) value = (And() != 0) || value;
        return value;
    }
    unsigned long And() {
        unsigned long value = Equality();
        while (Take("&&")) value = (Equality() != 0) && value;
        return value;
    }
    unsigned long Equality() {
        unsigned long value = Relation();
        for (;;) {
            if (Take("==")) value = value == Relation();
            else if (Take("!=")) value = value != Relation();
            else return value;
        }
    }
    unsigned long Relation() {
        unsigned long value = Sum();
        for (;;) {
            if (Take("<=")) value = value <= Sum();
            else if (Take(">=")) value = value >= Sum();
            else if (Take("<")) value = value < Sum();
            else if (Take(">")) value = value > Sum();
            else return value;
        }
    }
    unsigned long Sum() {
        unsigned long value = Product();
        for (;;) {
            if (Take("+")) value += Product();
            else if (Take("-")) value -= Product();
            else return value;
        }
    }
    unsigned long Product() {
        unsigned long value = Unary();
        for (;;) {
            const bool times = Take("*");
            const bool divide = !times && Take("/");
            const bool remainder = !times && !divide && Take("%");
            if (!times && !divide && !remainder) return value;
            const unsigned long right = Unary();
            if (times) {
                value *= right;
            } else if (right == 0) {
                m_ok = false;
                return 0;
            } else {
                value = divide ? value / right : value % right;
            }
        }
    }
    unsigned long Unary() {
        if (Take("!")) return !Unary();
        if (Take("(")) {
            const unsigned long value = Conditional();
            if (!Take(")")) m_ok = false;
            return value;
        }
        Blanks();
        if (m_at < m_text.size() && m_text[m_at] == 'n') {
            ++m_at;
            return m_n;
        }
        if (m_at >= m_text.size() || !std::isdigit(static_cast<unsigned char>(m_text[m_at]))) {
            m_ok = false;
            return 0;
        }
        unsigned long value = 0;
        while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at]))) {
            value = value * 10 + static_cast<unsigned long>(m_text[m_at++] - '0');
        }
        return value;
    }

    std::string_view m_text;
    unsigned long m_n;
    size_t m_at = 0;
    bool m_ok = true;
};

}  // namespace

unsigned long PluralIndex(std::string_view rule, unsigned long n) {
    return PluralRule(rule, n).Value().value_or(0);
}

MoCatalogue MoCatalogue::FromBytes(std::string_view bytes) {
    MoCatalogue catalogue;
    const auto magic = Word(bytes, 0, false);
    if (!magic || (*magic != kMagic && *magic != kSwappedMagic)) return catalogue;
    const bool swapped = *magic == kSwappedMagic;
    const auto count = Word(bytes, 8, swapped);
    const auto originals = Word(bytes, 12, swapped);
    const auto translations = Word(bytes, 16, swapped);
    if (!count || !originals || !translations) return catalogue;
    // Both tables of 8 bytes an entry lie wholly inside the bytes.
    const uint64_t tableBytes = uint64_t{*count} * 8;
    if (*originals + tableBytes > bytes.size() || *translations + tableBytes > bytes.size()) return catalogue;
    for (uint64_t i = 0; i < *count; ++i) {
        const auto original = Text(bytes, *originals + 8 * i, swapped);
        const auto translation = Text(bytes, *translations + 8 * i, swapped);
        if (!original || !translation) continue;
        // The key of a plural entry is its singular; the forms are split at NUL.
        const std::string_view key = original->substr(0, original->find('\0'));
        std::vector<std::string> forms;
        // A form is pushed before the npos test, so forms always holds at least one string, which
        // front() here and in Translate rely on; "a\0b" gives {"a", "b"}.
        for (size_t start = 0;;) {
            const size_t end = translation->find('\0', start);
            forms.emplace_back(translation->substr(start, end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        // emplace leaves an existing key alone, so with duplicate originals the first one wins.
        catalogue.m_translations.emplace(std::string(key), std::move(forms));
    }
    if (const auto header = catalogue.m_translations.find(""); header != catalogue.m_translations.end()) {
        const std::string plural = PluralFormsValue(header->second.front(), "plural=");
        const std::string count = PluralFormsValue(header->second.front(), "nplurals=");
        if (!plural.empty()) catalogue.m_pluralRule = plural;
        // The count is evaluated as a rule with n = 0, so "2" gives 2; text that does not parse
        // gives 0, after which TranslatePlural always uses form 0.
        if (!count.empty()) catalogue.m_pluralCount = PluralIndex(count, 0);
        catalogue.m_translations.erase(header);
    }
    return catalogue;
}

MoCatalogue MoCatalogue::FromFile(const std::string& path) {
    // The name is UTF-8 on every system (a path made from a narrow string
    // would be in the ANSI code page on Windows).
    const std::u8string name(path.begin(), path.end());
    std::ifstream file(std::filesystem::path(name), std::ios::binary);
    if (!file) return {};
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return FromBytes(bytes);
}

const char* MoCatalogue::Translate(const char* text) const {
    const auto found = m_translations.find(std::string_view(text));
    // An empty translation counts as none and returns the caller's own pointer; otherwise the
    // pointer points into this catalogue's map.
    if (found == m_translations.end() || found->second.front().empty()) return text;
    return found->second.front().c_str();
}

const char* MoCatalogue::TranslatePlural(const char* singular, const char* plural, unsigned long n) const {
    const auto found = m_translations.find(std::string_view(singular));
    if (found == m_translations.end()) return n == 1 ? singular : plural;
    // An index at or past nplurals becomes 0; a form the entry lacks, or an empty one, falls back
    // to singular for 1 and plural otherwise.
    unsigned long index = PluralIndex(m_pluralRule, n);
    if (index >= m_pluralCount) index = 0;
    if (index >= found->second.size() || found->second[index].empty()) return n == 1 ? singular : plural;
    return found->second[index].c_str();
}

}  // namespace helmert
