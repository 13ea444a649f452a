/*
 * Recognises a TEXT's clause lines and finds the angle numbers in "Angle" clauses and font
 * "Symbol" clauses. Each result gives the number's offset and length within the original line, so
 * a caller can replace that text in place.
 */
#include "mif/style_clauses.h"

#include <vector>

#include "base/error.h"
#include "mif/mif_keywords.h"
#include "numbers/coordinate_format.h"

namespace helmert {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when `text` begins with the word `keyword`, not followed by a letter.
bool BeginsWithWord(std::string_view text, std::string_view keyword) {
    // "Angles" is rejected, but a digit or punctuation after the keyword is allowed.
    return StartsWithKeyword(text, keyword) && (text.size() == keyword.size() || !IsLetter(text[keyword.size()]));
}

// `part` must be a view into `whole`.
size_t Offset(std::string_view part, std::string_view whole) { return static_cast<size_t>(part.data() - whole.data()); }

std::optional<ClauseNumber> NumberAt(std::string_view text, std::string_view line) {
    text = Trim(text);
    ClauseNumber number;
    try {
        if (text.empty() || !ScanCoordinate(text, number.value)) return std::nullopt;
    } catch (const Error&) {
        return std::nullopt;
    }
    number.offset = Offset(text, line);
    number.length = text.size();
    return number;
}

}  // namespace

bool IsTextClause(std::string_view line) {
    const std::string_view text = Trim(line);
    for (std::string_view keyword : {"FONT", "SPACING", "JUSTIFY", "ANGLE", "LABEL"}) {
        if (BeginsWithWord(text, keyword)) return true;
    }
    return false;
}

std::optional<ClauseNumber> TextAngle(std::string_view line) {
    const std::string_view text = Trim(line);
    if (!BeginsWithWord(text, "ANGLE")) return std::nullopt;
    // 5 is the length of "ANGLE".
    return NumberAt(text.substr(5), line);
}

std::optional<ClauseNumber> FontSymbolRotation(std::string_view line) {
    std::string_view text = Trim(line);
    if (!BeginsWithWord(text, "SYMBOL")) return std::nullopt;
    // 6 is the length of "SYMBOL".
    text = Trim(text.substr(6));
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::nullopt;
    text = text.substr(1, text.size() - 2);

    // The values between commas outside quotes.
    std::vector<std::string_view> values;
    size_t begin = 0;
    bool quoted = false;
    // The loop runs one past the end so the last value is closed there. Commas inside quotes do
    // not split, so `Symbol (35,0,12,"Arial",0,45)` gives six values, with rotation 45.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') quoted = !quoted;
        if (i == text.size() || (!quoted && text[i] == ',')) {
            values.push_back(Trim(text.substr(begin, i - begin)));
            begin = i + 1;
        }
    }
    if (quoted || values.size() != 6) return std::nullopt;
    const std::string_view font = values[3];
    if (font.size() < 2 || font.front() != '"' || font.back() != '"') return std::nullopt;
    // A quoted first value is the bitmap symbol's file name.
    if (!values[0].empty() && values[0].front() == '"') return std::nullopt;
    return NumberAt(values[5], line);
}

}  // namespace helmert
