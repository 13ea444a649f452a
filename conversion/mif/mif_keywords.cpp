/*
 * Recognises the keywords and small pieces of syntax in the lines of a map file, working on views
 * into the caller's line without copying them. A table tested in order finds the object or
 * COORDSYS keyword a line begins with, ignoring the case of a-z. The helpers trim text, split
 * tokens, read counts and the PLINE header, and find where the numbers of a point clause begin.
 */
#include "mif/mif_keywords.h"

#include "numbers/number_syntax.h"

namespace helmert {
namespace {

// Bytes 0-32 are trimmed, which covers CR, LF, tabs and 0x1A; a byte of 128 or more is never
// trimmed, since it arrives as an unsigned char.
bool IsTrimmed(unsigned char c) { return c <= 32; }

// Tested in this order; the first with which a line begins wins.
constexpr Keyword kKeywords[] = {
    {"COORDSYS", KeywordRule::kCoordSys, ObjectKind::kCount},
    {"REGION", KeywordRule::kRegion, ObjectKind::kRegion},
    {"POINT", KeywordRule::kPoint, ObjectKind::kPoint},
    {"LINE", KeywordRule::kLine, ObjectKind::kLine},
    {"ARC", KeywordRule::kArc, ObjectKind::kArc},
    {"PLINE", KeywordRule::kPline, ObjectKind::kPline},
    {"ELLIPSE", KeywordRule::kEllipse, ObjectKind::kEllipse},
    {"RECT", KeywordRule::kRect, ObjectKind::kRect},
    {"ROUNDRECT", KeywordRule::kRoundRect, ObjectKind::kRoundRect},
    {"TEXT", KeywordRule::kText, ObjectKind::kText},
    {"MULTIPOINT", KeywordRule::kMultiPoint, ObjectKind::kMultiPoint},
    {"COLLECTION", KeywordRule::kCollection, ObjectKind::kCollection},
    {"NONE", KeywordRule::kNone, ObjectKind::kNone},
};

}  // namespace

const char* ObjectKindName(ObjectKind kind) {
    // Indexed by ObjectKind, so the names must stay in the enum's order.
    static constexpr const char* kNames[] = {"NONE", "POINT",     "LINE",       "PLINE",
                                             "REGION", "ARC",     "TEXT",       "RECT",
                                             "ROUNDRECT", "ELLIPSE", "MULTIPOINT", "COLLECTION"};
    const size_t index = static_cast<size_t>(kind);
    // kCount, or any value past it, yields the empty string.
    return index < kObjectKindCount ? kNames[index] : "";
}

// Only `text` is upper-cased, so `keyword` must already be upper case. A match is a prefix, so
// "REGIONS" starts with REGION.
bool StartsWithKeyword(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i]) return false;
    }
    return true;
}

const Keyword* MatchKeyword(std::string_view line) {
    for (const Keyword& keyword : kKeywords) {
        if (StartsWithKeyword(line, keyword.word)) return &keyword;
    }
    return nullptr;
}

// Zeroing `at` first means a null result always leaves `at` at 0.
const Keyword* MatchObjectKeyword(std::string_view line, size_t& at) {
    at = 0;
    if (const Keyword* keyword = MatchKeyword(line)) return keyword;
    while (at < line.size() && IsBlank(line[at])) ++at;
    // Without leading blanks, the direct match above has already failed.
    if (at == 0) return nullptr;
    const Keyword* keyword = MatchKeyword(line.substr(at));
    // For "  Pline 3", `at` is 2 and PLINE is returned; for "  CoordSys ...", `at` goes back to 0
    // and null is returned.
    if (keyword && keyword->rule != KeywordRule::kCoordSys) return keyword;
    at = 0;
    return nullptr;
}

bool IsCollectionPart(KeywordRule rule) {
    return rule == KeywordRule::kRegion || rule == KeywordRule::kPline || rule == KeywordRule::kLine ||
           rule == KeywordRule::kMultiPoint;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view SplitToken(std::string_view& text) {
    text = Trim(text);
    // Only a space or a tab ends a token. Trim has already removed other control bytes at the
    // ends, so they can only stay inside a token.
    const size_t space = text.find_first_of(" \t");
    if (space == std::string_view::npos) {
        const std::string_view token = text;
        text = {};
        return token;
    }
    const std::string_view token = text.substr(0, space);
    text = Trim(text.substr(space + 1));
    return token;
}

std::string SplitToken(std::string& text) {
    std::string_view view = text;
    // The token is built before `text` is reassigned, because both views point into text's
    // storage.
    std::string token(SplitToken(view));
    text = std::string(view);
    return token;
}

int32_t ReadCount(std::string_view text) {
    int32_t value = 0;
    // A failed scan reads as 0, whatever ScanInteger left in `value`.
    return ScanInteger(Trim(text), value) ? value : 0;
}

bool ReadCountLine(std::string_view line, int32_t& count) { return ScanInteger(Trim(line), count); }

PlineHeader ReadPlineHeader(std::string_view rest) {
    PlineHeader header;
    const std::string_view trimmed = Trim(rest);
    if (trimmed.empty()) {
        header.form = PlineHeader::Form::kCountOnNextLine;
        return header;
    }
    std::string_view words = trimmed;
    // When the first word is not MULTIPLE, the whole trimmed rest is read as the count.
    if (!IsWord(SplitToken(words), "MULTIPLE")) {
        header.count = ReadCount(trimmed);
        return header;
    }
    // PLINE MULTIPLE k, or PLINE MULTIPLE k n (the first section's count on
    // the keyword line); any other text makes k 0.
    header.form = PlineHeader::Form::kMultiple;
    const std::string_view sectionText = SplitToken(words);
    const std::string_view firstText = SplitToken(words);
    // For "MULTIPLE 2 5", count is 2 and firstCount is 5, inline. For "MULTIPLE 2 x" or "MULTIPLE
    // 2 5 7", count is 0.
    if (words.empty() && ScanInteger(sectionText, header.count)) {
        header.firstCountInline = !firstText.empty() && ScanInteger(firstText, header.firstCount);
        if (!firstText.empty() && !header.firstCountInline) header.count = 0;
    } else {
        header.count = 0;
    }
    return header;
}

size_t PointClauseNumbers(ClauseOwner owner, std::string_view line) {
    std::string_view rest = line;
    const std::string_view first = SplitToken(rest);
    if (owner == ClauseOwner::kRegion) {
        if (!IsWord(first, "CENTER")) return std::string_view::npos;
    } else if (owner == ClauseOwner::kText) {
        if (!IsWord(first, "LABEL")) return std::string_view::npos;
        const std::string_view lineWord = SplitToken(rest);
        const std::string_view style = SplitToken(rest);
        if (!IsWord(lineWord, "LINE")) return std::string_view::npos;
        if (!IsWord(style, "SIMPLE") && !IsWord(style, "ARROW")) return std::string_view::npos;
    } else {
        return std::string_view::npos;
    }
    // An empty rest may not point into `line` (SplitToken sets it to {}), so line.size() is
    // returned. For "  Center 10 20" the result is 9.
    return rest.empty() ? line.size() : static_cast<size_t>(rest.data() - line.data());
}

}  // namespace helmert
