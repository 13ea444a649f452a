/*
 * Reads the CoordSys clause of a MIF header with small hand-written scanners. FindWord finds a
 * keyword as a whole word outside quoted strings; Expect and Number move a pointer through the
 * Bounds' parentheses, commas and numbers; QuotedString and ProjectionType pick out the unit and
 * projection. ReadCoordSys combines them into unit, Bounds and the longitude/latitude flag.
 * FindBoundsNumbers also gives each number's offset and length in the text, and DecimalsForUnit
 * and IsHeaderKeywordLine are table lookups.
 */
#include "mif/coord_sys.h"

#include <algorithm>
#include <charconv>

#include "mif/mif_keywords.h"

namespace helmert {
namespace {

bool IsWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Where the whole word `word` (upper case) stands in `text` outside quoted
// strings, ignoring case, from `from` on; npos when nowhere.
size_t FindWord(std::string_view text, std::string_view word, size_t from = 0) {
    // Each double quote flips the quoted state, so a keyword inside a unit name such as "Bounds"
    // is never matched.
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (quoted) continue;
        // A word character before the match rejects it, so "XBOUNDS" does not count as BOUNDS.
        if (i > 0 && IsWordCharacter(text[i - 1])) continue;
        if (!StartsWithKeyword(text.substr(i), word)) continue;
        const size_t after = i + word.size();
        // A word character after the match rejects it too, so "BOUNDSX" is skipped while "Bounds("
        // and "Bounds " are found.
        if (after < text.size() && IsWordCharacter(text[after])) continue;
        return i;
    }
    return std::string_view::npos;
}

// The first double-quoted string at or after `from`, without its quotes.
std::optional<std::string> QuotedString(std::string_view text, size_t from) {
    // Quote parity is not tracked here: the first quote at or after `from` opens the string.
    const size_t open = text.find('"', from);
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = text.find('"', open + 1);
    // An unclosed quote gives no string, and ReadCoordSys then stores an empty unit.
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(open + 1, close - open - 1));
}

// Skips blanks, then expects `c`.
bool Expect(const char*& p, const char* end, char c) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end || *p != c) return false;
    ++p;
    return true;
}

// Reads a number after blanks; `start` is where its text begins (a plus
// sign included).
bool Number(const char*& p, const char* end, double& value, const char*& start) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    start = p;
    // std::from_chars does not accept a leading plus, so it is stepped over here while `start`
    // still points at it. For " +12.5" the value is 12.5 and the length FindBoundsNumbers records
    // is 5.
    if (p < end && *p == '+') ++p;
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc()) return false;
    p = next;
    return true;
}

std::optional<Bounds> ReadBounds(std::string_view clause) {
    const std::optional<BoundsNumbers> numbers = FindBoundsNumbers(clause);
    if (!numbers) return std::nullopt;
    const auto& [x1, y1, x2, y2] = numbers->value;
    // min and max sort the corners, so Bounds (10, 5) (0, 20) becomes minFirst 0, minSecond 5,
    // maxFirst 10, maxSecond 20.
    return Bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The projection type after "Projection", or -1 when none can be read.
int ProjectionType(std::string_view clause, size_t projection) {
    // Adding 10 skips the letters of "PROJECTION".
    const char* p = clause.data() + projection + 10;
    const char* end = clause.data() + clause.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    int type = -1;
    const auto [next, error] = std::from_chars(p, end, type);
    // A number running straight into a word character, such as "1a", or no number at all, gives
    // -1, which ReadCoordSys treats as a projected map.
    if (error != std::errc() || (next < end && IsWordCharacter(*next))) return -1;
    return type;
}

}  // namespace

std::optional<BoundsNumbers> FindBoundsNumbers(std::string_view text) {
    const size_t at = FindWord(text, "BOUNDS");
    if (at == std::string_view::npos) return std::nullopt;
    // Adding 6 skips the letters of "BOUNDS".
    const char* p = text.data() + at + 6;
    const char* end = text.data() + text.size();
    BoundsNumbers numbers;
    const char* starts[4];
    for (int i = 0; i < 4; ++i) {
        // ( x1 , y1 ) ( x2 , y2 )
        if (!Expect(p, end, i % 2 == 0 ? '(' : ',') || !Number(p, end, numbers.value[i], starts[i])) return std::nullopt;
        numbers.offset[i] = static_cast<size_t>(starts[i] - text.data());
        numbers.length[i] = static_cast<size_t>(p - starts[i]);
        if (i % 2 == 1 && !Expect(p, end, ')')) return std::nullopt;
    }
    return numbers;
}

CoordSysClause ReadCoordSys(std::string_view clause) {
    CoordSysClause result;
    result.bounds = ReadBounds(clause);
    const size_t coordSys = FindWord(clause, "COORDSYS");
    if (coordSys == std::string_view::npos) return result;
    std::string_view rest = clause.substr(coordSys + 8);
    const std::string_view kind = SplitToken(rest);
    // restAt is the offset in `clause` just past the kind word, so the Projection and Units
    // searches start after it.
    const size_t restAt = clause.size() - rest.size();
    if (IsWord(kind, "EARTH")) {
        const size_t projection = FindWord(clause, "PROJECTION", restAt);
        // Without a Projection clause an Earth map is in longitude/latitude.
        if (projection == std::string_view::npos || ProjectionType(clause, projection) == 1) {
            result.unit = kDegreeUnit;
            result.longLat = true;
        } else {
            result.unit = QuotedString(clause, projection).value_or("");
        }
    } else if (IsWord(kind, "NONEARTH") || IsWord(kind, "LAYOUT")) {
        const size_t units = FindWord(clause, "UNITS", restAt);
        // A kind other than Earth, NonEarth or Layout leaves the unit empty, which DecimalsForUnit
        // treats as 3 decimals.
        if (units != std::string_view::npos) result.unit = QuotedString(clause, units).value_or("");
    }
    return result;
}

CoordSysClause NoCoordSys() { return CoordSysClause{std::string(kDegreeUnit), std::nullopt}; }

int DecimalsForUnit(std::string_view unit) {
    struct UnitDecimals {
        std::string_view unit;
        int decimals;
    };
    static constexpr UnitDecimals kTable[] = {
        {"rd", 4}, {"ch", 5}, {"km", 6}, {"mi", 7}, {"nmi", 7}, {kDegreeUnit, 9},
    };
    for (const UnitDecimals& entry : kTable) {
        // The comparison ignores case, so "KM" finds 6 and "Degree" finds 9.
        if (EqualIgnoringCase(unit, entry.unit)) return entry.decimals;
    }
    // Metres, centimetres, millimetres, inches, feet, survey feet, yards,
    // links, and every name this table does not know.
    return 3;
}

bool IsHeaderKeywordLine(std::string_view line) {
    static constexpr std::string_view kHeaderKeywords[] = {"VERSION", "CHARSET",   "DELIMITER", "UNIQUE", "INDEX",
                                                           "COORDSYS", "TRANSFORM", "COLUMNS",  "DATA"};
    const std::string_view trimmed = Trim(line);
    for (std::string_view keyword : kHeaderKeywords) {
        // The keyword must end the line or be followed by a non-word character, so "Data" and
        // "Columns 3" count but "Database" does not.
        if (StartsWithKeyword(trimmed, keyword) &&
            (trimmed.size() == keyword.size() || !IsWordCharacter(trimmed[keyword.size()]))) {
            return true;
        }
    }
    return false;
}

}  // namespace helmert
