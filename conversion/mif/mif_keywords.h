#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace helmert {

// The object types a map file can hold, in the order the counts are kept.
enum class ObjectKind {
    kNone, kPoint, kLine, kPline, kRegion, kArc, kText, kRect, kRoundRect, kEllipse,
    kMultiPoint, kCollection, kCount
};
constexpr size_t kObjectKindCount = static_cast<size_t>(ObjectKind::kCount);

// The keyword of `kind` in upper case ("REGION").
const char* ObjectKindName(ObjectKind kind);

// What a line that begins with a keyword of the table stands for.
enum class KeywordRule {
    kCoordSys, kRegion, kPoint, kLine, kArc, kPline, kEllipse, kRect, kRoundRect, kText,
    kMultiPoint, kCollection, kNone
};

struct Keyword {
    std::string_view word;  // upper case
    KeywordRule rule;
    ObjectKind kind;        // kCount for COORDSYS, which is no object
};

// The keyword with which `line` begins at its first character, ignoring the
// case of a-z, tested in the table's order so that the first match wins (a
// line "POINTS ..." is a POINT; "PLINE" is never a LINE); null for none.
// The rest of the line, after the keyword, is line.substr(word.size()).
const Keyword* MatchKeyword(std::string_view line);

// The keyword of a line read on its own, not as a part of an object: as
// MatchKeyword finds it at the line's first character, or else an object's
// keyword after leading blanks and tabs (an indented COORDSYS is no object).
// `at` is where the keyword begins; null for none.
const Keyword* MatchObjectKeyword(std::string_view line, size_t& at);

// True when `text` begins with the upper-case ASCII `keyword`, ignoring the
// case of a-z in `text`.
bool StartsWithKeyword(std::string_view text, std::string_view keyword);
// True when `text` is exactly `keyword`, ignoring the case of a-z.
inline bool IsWord(std::string_view text, std::string_view keyword) {
    return text.size() == keyword.size() && StartsWithKeyword(text, keyword);
}

// Parts a collection may hold; only they may stand indented inside one.
bool IsCollectionPart(KeywordRule rule);

// `text` without the characters 0-32 at either end.
std::string_view Trim(std::string_view text);
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Takes the first token off `text` after trimming it (characters 0-32 at
// either end); a space or a tab ends the token. `text` becomes the trimmed
// rest.
std::string_view SplitToken(std::string_view& text);
std::string SplitToken(std::string& text);

// A lenient count: the trimmed text as an integer, or 0.
int32_t ReadCount(std::string_view text);
// A line that stands where a count of points or sections belongs: true,
// with the count, when the trimmed line is an integer; false for any other
// line (a clause, a keyword line, a blank line), which holds no count.
bool ReadCountLine(std::string_view line, int32_t& count);

// The header of a PLINE object, read from the rest of its keyword line.
struct PlineHeader {
    enum class Form {
        kCountOnNextLine,  // bare "PLINE": the point count stands on the next line
        kSingle,           // "PLINE n"
        kMultiple          // "PLINE MULTIPLE k" or "PLINE MULTIPLE k n"
    };
    Form form = Form::kSingle;
    int32_t count = 0;             // points of a single PLINE, sections of a multiple one
    bool firstCountInline = false; // the first section's count stands on the keyword line
    int32_t firstCount = 0;
};
// Reads the rest of a PLINE line. A count or section text of another form
// reads as 0, as do surplus words after a section count.
PlineHeader ReadPlineHeader(std::string_view rest);

// The clause lines after an object that hold a point of the map.
enum class ClauseOwner { kNone, kRegion, kText };
// Where the numbers of a point clause of `owner` begin in `line` ("Center"
// after a region, "Label Line Simple|Arrow" after a text), or npos when the
// line is no such clause.
size_t PointClauseNumbers(ClauseOwner owner, std::string_view line);

}  // namespace helmert
