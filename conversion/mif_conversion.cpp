#include "mif_conversion.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "coordinate_format.h"
#include "error.h"
#include "file_io.h"
#include "file_names.h"
#include "number_syntax.h"
#include "text_encoding.h"

namespace helmert {
namespace {

constexpr size_t kReadChunk = 1 << 16;
constexpr size_t kFlushSize = 1 << 16;
constexpr char kEndOfFileMark = 0x1A;

bool IsTrimmed(unsigned char c) { return c <= 32; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

std::string UpperCopy(std::string_view text) {
    std::string copy(text);
    UpperCaseAscii(copy);
    return copy;
}

// True when `text` begins with the upper-case ASCII `keyword`, ignoring the
// case of a-z in `text`.
bool StartsWithKeyword(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i]) return false;
    }
    return true;
}

// Takes the first space-separated token off the trimmed text.
inline std::string_view NextToken(std::string_view& text) {
    text = Trim(text);
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        const std::string_view token = text;
        text = {};
        return token;
    }
    const std::string_view token = text.substr(0, space);
    text = Trim(text.substr(space + 1));
    return token;
}

// A lenient count: the trimmed text as an integer, or 0.
int32_t ReadCount(std::string_view text) {
    int32_t value = 0;
    return ScanInteger(Trim(text), value) ? value : 0;
}

// The first CR or LF in [p, end), or end.
const char* FindLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n') ++p;
    return p;
}

// A byte buffer that, unlike a vector, does not clear what it allocates.
class ByteBuffer {
public:
    explicit ByteBuffer(size_t size) : m_bytes(new char[size]), m_size(size) {}

    char* data() { return m_bytes.get(); }
    const char* data() const { return m_bytes.get(); }
    size_t size() const { return m_size; }

    // Grows to at least `size` bytes, keeping the first `used` ones.
    void Grow(size_t size, size_t used) {
        std::unique_ptr<char[]> bytes(new char[size]);
        std::memcpy(bytes.get(), m_bytes.get(), used);
        m_bytes = std::move(bytes);
        m_size = size;
    }

private:
    std::unique_ptr<char[]> m_bytes;
    size_t m_size;
};

// Splits the input into lines ending at CR LF, LF or CR; a 0x1A byte ends it.
class LineReader {
public:
    LineReader(const ByteSource& source, const ProgressCallback& progress, uint64_t& bytesRead)
        : m_source(source), m_progress(progress), m_bytesRead(bytesRead), m_buffer(kReadChunk) {}

    // The next line without its line break; false at the end of the input.
    bool Next(std::string_view& line) {
        for (;;) {
            const char* begin = m_buffer.data() + m_begin;
            const char* end = m_buffer.data() + m_end;
            const char* p = begin;
            p = FindLineBreak(p, end);
            if (p < end) {
                if (*p == '\r' && p + 1 == end && !m_atEnd) {
                    Fill();  // Is an LF the next byte?
                    continue;
                }
                line = std::string_view(begin, p - begin);
                size_t breakLength = (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
                m_begin = (p - m_buffer.data()) + breakLength;
                return true;
            }
            if (m_atEnd) {
                if (m_begin == m_end) return false;
                line = std::string_view(begin, end - begin);
                m_begin = m_end;
                return true;
            }
            Fill();
        }
    }

private:
    void Fill() {
        if (m_begin > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        if (m_buffer.size() - m_end < kReadChunk / 2) m_buffer.Grow(m_buffer.size() * 2, m_end);
        const size_t count = m_source(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (count == 0) {
            m_atEnd = true;
            return;
        }
        m_bytesRead += count;
        if (const void* mark = std::memchr(m_buffer.data() + m_end, kEndOfFileMark, count)) {
            m_end = static_cast<const char*>(mark) - m_buffer.data();
            m_atEnd = true;
        } else {
            m_end += count;
        }
        if (m_progress) m_progress(m_bytesRead);
    }

    const ByteSource& m_source;
    const ProgressCallback& m_progress;
    uint64_t& m_bytesRead;
    ByteBuffer m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_atEnd = false;
};

// The output collected in one buffer and handed to the sink in large writes.
class OutputBuffer {
public:
    OutputBuffer() : m_data(kFlushSize + kSlack) {}

    // Room for `count` more bytes, to be filled and then Commit()ed.
    char* Reserve(size_t count) {
        if (m_size + count > m_data.size()) m_data.Grow(std::max(m_data.size() * 2, m_size + count), m_size);
        return m_data.data() + m_size;
    }
    void Commit(const char* end) { m_size = static_cast<size_t>(end - m_data.data()); }

    void Append(std::string_view text) {
        char* at = Reserve(text.size());
        std::memcpy(at, text.data(), text.size());
        m_size += text.size();
    }
    OutputBuffer& operator+=(std::string_view text) {
        Append(text);
        return *this;
    }
    OutputBuffer& operator+=(char c) {
        *Reserve(1) = c;
        ++m_size;
        return *this;
    }

    const char* data() const { return m_data.data(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }

    // Bytes that a pair line may take beyond the flush size.
    static constexpr size_t kSlack = 4096;

private:
    ByteBuffer m_data;
    size_t m_size = 0;
};

enum class Rule {
    kCoordSys, kRegion, kPoint, kLine, kArc, kPline, kEllipse, kRect, kRoundRect, kText,
    kMultiPoint, kCollection, kNone, kNoKeyword
};

struct Keyword {
    std::string_view word;
    Rule rule;
};

// Tested in this order; the first with which a line begins wins.
constexpr Keyword kKeywords[] = {
    {"COORDSYS", Rule::kCoordSys},     {"REGION", Rule::kRegion},   {"POINT", Rule::kPoint},
    {"LINE", Rule::kLine},             {"ARC", Rule::kArc},         {"PLINE", Rule::kPline},
    {"ELLIPSE", Rule::kEllipse},       {"RECT", Rule::kRect},       {"ROUNDRECT", Rule::kRoundRect},
    {"TEXT", Rule::kText},             {"MULTIPOINT", Rule::kMultiPoint},
    {"COLLECTION", Rule::kCollection}, {"NONE", Rule::kNone},
};

const Keyword* MatchKeyword(std::string_view line) {
    for (const Keyword& keyword : kKeywords) {
        if (StartsWithKeyword(line, keyword.word)) return &keyword;
    }
    return nullptr;
}

bool IsCollectionPart(Rule rule) {
    return rule == Rule::kRegion || rule == Rule::kPline || rule == Rule::kLine || rule == Rule::kMultiPoint;
}

// The clause lines after an object may hold points of the map.
enum class ClauseOwner { kNone, kRegion, kText };

class MifRewriter {
public:
    MifRewriter(const RotationParameters& parameters, LineReader& reader, const ByteSink& sink,
                ConversionStats& stats)
        : m_parameters(parameters), m_reader(reader), m_sink(sink), m_stats(stats) {
    }

    void Run() {
        std::string_view line;
        while (NextLine(line)) HandleLine(line);
        Flush();
    }

private:
    bool NextLine(std::string_view& line) {
        if (!m_reader.Next(line)) return false;
        ++m_stats.lines;
        return true;
    }

    // A line an object needs: an empty one when the input has ended.
    bool NeededLine(std::string_view& line) {
        if (NextLine(line)) return true;
        line = {};
        return false;
    }

    void EndLine() {
        m_out += "\r\n";
        if (m_out.size() >= kFlushSize) Flush();
    }

    void CopyLine(std::string_view line) {
        m_out += line;
        EndLine();
    }

    void Flush() {
        if (m_out.empty()) return;
        m_sink(m_out.data(), m_out.size());
        m_stats.mifBytesWritten += m_out.size();
        m_out.clear();
    }

    void HandleLine(std::string_view line) {
        if (m_columnsLeft > 0) {
            --m_columnsLeft;
            CopyLine(line);
            return;
        }
        if (m_coordSysOpen) {
            m_coordSysOpen = false;
            if (StartsWithKeyword(Trim(line), "BOUNDS")) {
                m_stats.coordSys += ' ';
                m_stats.coordSys += Trim(line);
            }
        }

        size_t indent = 0;
        while (indent < line.size() && IsBlank(line[indent])) ++indent;
        const Keyword* keyword = MatchKeyword(line);
        if (m_collectionPartsLeft > 0) {
            // Only the parts of a collection may stand indented.
            const size_t at = keyword ? 0 : indent;
            const Keyword* part = keyword ? keyword : (indent > 0 ? MatchKeyword(line.substr(indent)) : nullptr);
            if (part && IsCollectionPart(part->rule)) {
                --m_collectionPartsLeft;
                m_clauseOwner = ClauseOwner::kNone;
                m_out += line.substr(0, at);
                // A part belongs to its collection: it is no object of its own.
                m_inCollectionPart = true;
                HandleObject(*part, line.substr(at + part->word.size()), line.substr(at));
                m_inCollectionPart = false;
                return;
            }
            if (keyword) m_collectionPartsLeft = 0;
        }
        if (keyword) {
            m_clauseOwner = ClauseOwner::kNone;
            HandleObject(*keyword, line.substr(keyword->word.size()), line);
            return;
        }
        if (!m_inData) {
            std::string_view trimmed = Trim(line);
            if (StartsWithKeyword(trimmed, "COLUMNS")) {
                m_columnsLeft = std::max(0, ReadCount(trimmed.substr(7)));
            } else if (StartsWithKeyword(trimmed, "DATA") && Trim(trimmed.substr(4)).empty()) {
                m_inData = true;
            } else if (StartsWithKeyword(trimmed, "COORDSYS")) {
                // An indented header line is copied as it is, but its bounds
                // still describe the map.
                m_stats.coordSys = trimmed;
                m_coordSysOpen = true;
            }
        }
        if (m_clauseOwner != ClauseOwner::kNone && HandleClause(line)) return;
        CopyLine(line);
    }

    // Writes the object whose keyword line is `line` (`rest` follows the
    // keyword) and consumes its following lines.
    void HandleObject(const Keyword& keyword, std::string_view rest, std::string_view line) {
        switch (keyword.rule) {
        case Rule::kCoordSys:
            m_stats.coordSys = Trim(line);
            m_coordSysOpen = true;
            CopyLine(line);
            return;
        case Rule::kRegion: {
            Count(ObjectKind::kRegion);
            const int32_t polygons = ReadCount(rest);
            WriteKeywordAndCount("REGION", polygons);
            for (int32_t i = 0; i < polygons; ++i) {
                if (!PolygonWithCountLine()) break;
            }
            m_clauseOwner = ClauseOwner::kRegion;
            return;
        }
        case Rule::kPoint:
            PairsOnKeywordLine(ObjectKind::kPoint, "POINT", rest, 1);
            return;
        case Rule::kLine:
            PairsOnKeywordLine(ObjectKind::kLine, "LINE", rest, 2);
            return;
        case Rule::kArc:
            Count(ObjectKind::kArc);
            Arc(rest);
            return;
        case Rule::kPline:
            Count(ObjectKind::kPline);
            Pline(rest);
            return;
        case Rule::kEllipse:
            PairsOnKeywordLine(ObjectKind::kEllipse, "ELLIPSE", rest, 2);
            return;
        case Rule::kRect:
            PairsOnKeywordLine(ObjectKind::kRect, "RECT", rest, 2);
            return;
        case Rule::kRoundRect:
            Count(ObjectKind::kRoundRect);
            RoundRect(rest);
            return;
        case Rule::kText:
            Count(ObjectKind::kText);
            Text(rest);
            m_clauseOwner = ClauseOwner::kText;
            return;
        case Rule::kMultiPoint: {
            Count(ObjectKind::kMultiPoint);
            const int32_t points = ReadCount(rest);
            WriteKeywordAndCount("MULTIPOINT", points);
            PairLines(points);
            return;
        }
        case Rule::kCollection: {
            Count(ObjectKind::kCollection);
            const int32_t parts = ReadCount(rest);
            WriteKeywordAndCount("COLLECTION", parts);
            m_collectionPartsLeft = std::max(0, parts);
            return;
        }
        case Rule::kNone:
            Count(ObjectKind::kNone);
            CopyLine(line);
            return;
        case Rule::kNoKeyword:
            break;
        }
        CopyLine(line);
    }

    // An object whose pairs all stand on its keyword line.
    void PairsOnKeywordLine(ObjectKind kind, std::string_view keyword, std::string_view rest, int pairs) {
        Count(kind);
        m_out += keyword;
        KeywordPairs(rest, pairs);
        EndLine();
    }

    void Count(ObjectKind kind) {
        if (!m_inCollectionPart) ++m_stats.objects[static_cast<size_t>(kind)];
    }

    void WriteKeywordAndCount(std::string_view keyword, int32_t count) {
        m_out += keyword;
        m_out += ' ';
        AppendInteger(count);
        EndLine();
    }

    void AppendInteger(int64_t value) {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out += std::string_view(buffer, result.ptr - buffer);
    }

    // A count line and its pair lines; false when the input ended first.
    bool PolygonWithCountLine() {
        std::string_view countLine;
        if (!NextLine(countLine)) return false;
        const int32_t points = ReadCount(countLine);
        m_out += ' ';
        AppendInteger(points);
        EndLine();
        PairLines(points);
        return true;
    }

    // `count` pair lines; a line missing at the end of the input reads as
    // empty and so fails as a number.
    void PairLines(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            std::string_view line;
            NeededLine(line);
            double p, q;
            if (!ReadPlainPair(line, p, q)) {
                p = PointLineNumber(line);
                q = PointLineNumber(line);
            }
            AppendPair(p, q);
            EndLine();
        }
    }

    // The common pair line, two plain decimals parted by spaces, read in one
    // pass; false for every other form, which the token rules then read.
    static bool ReadPlainPair(std::string_view line, double& p, double& q) {
        const char* at = line.data();
        const char* end = at + line.size();
        while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
        if (!ReadPlainDecimal(at, end, p) || at == end || *at != ' ') return false;
        while (at < end && static_cast<unsigned char>(*at) <= 32) ++at;
        if (!ReadPlainDecimal(at, end, q)) return false;
        return at == end || *at == ' ';
    }

    // The next number of a line read as it stands.
    double PointLineNumber(std::string_view& rest) {
        const std::string_view token = NextToken(rest);
        double value = 0;
        if (!ScanCoordinate(token, value)) throw Error(NotAFloatMessage(token));
        return value;
    }

    // The next number of a keyword line: a bad one is quoted upper-cased.
    double KeywordNumber(std::string_view& rest) {
        const std::string_view token = NextToken(rest);
        double value = 0;
        if (!ScanCoordinate(token, value)) throw Error(NotAFloatMessage(UpperCopy(token)));
        return value;
    }

    void KeywordPairs(std::string_view& rest, int pairs) {
        for (int i = 0; i < pairs; ++i) {
            const double p = KeywordNumber(rest);
            const double q = KeywordNumber(rest);
            AppendPair(p, q);
        }
    }

    void AppendPair(double p, double q) {
        const auto [first, second] = RotatePoint(m_parameters, p, q);
        char* end = m_out.Reserve(64);
        if (WriteCoordinateField(end, first) && WriteCoordinateField(end, second)) {
            m_out.Commit(end);
        } else {
            AppendField(first);
            AppendField(second);
        }
        if (m_stats.pairs == 0) {
            m_stats.minFirst = m_stats.maxFirst = first;
            m_stats.minSecond = m_stats.maxSecond = second;
        } else {
            m_stats.minFirst = std::min(m_stats.minFirst, first);
            m_stats.maxFirst = std::max(m_stats.maxFirst, first);
            m_stats.minSecond = std::min(m_stats.minSecond, second);
            m_stats.maxSecond = std::max(m_stats.maxSecond, second);
        }
        ++m_stats.pairs;
    }

    void AppendField(double value) {
        std::string field;
        AppendCoordinateField(field, value);
        m_out += field;
    }

    void AppendAligned(std::string_view text, size_t width) {
        std::string field;
        AppendAlignedField(field, text, width);
        m_out += field;
    }

    void Arc(std::string_view rest) {
        m_out += "ARC";
        KeywordPairs(rest, 2);
        if (Trim(rest).empty()) {
            // The angles stand alone on the next line, which is kept as it is.
            EndLine();
            std::string_view angles;
            if (!NextLine(angles)) throw Error(NotAnIntegerMessage(""));
            CopyLine(angles);
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const std::string_view token = NextToken(rest);
            int32_t integer = 0;
            double decimal = 0;
            if (ScanInteger(token, integer)) {
                char buffer[16];
                auto result = std::to_chars(buffer, buffer + sizeof buffer, integer);
                AppendAligned(std::string_view(buffer, result.ptr - buffer), 4);
            } else if (ScanCoordinate(token, decimal)) {
                AppendAligned(token, 4);
            } else {
                throw Error(NotAnIntegerMessage(UpperCopy(token)));
            }
        }
        EndLine();
    }

    void RoundRect(std::string_view rest) {
        m_out += "ROUNDRECT";
        KeywordPairs(rest, 2);
        if (!Trim(rest).empty()) {
            AppendField(KeywordNumber(rest));
            EndLine();
            return;
        }
        // The corner value stands alone on the next line.
        EndLine();
        std::string_view corner;
        NeededLine(corner);
        AppendField(PointLineNumber(corner));
        EndLine();
    }

    void Text(std::string_view rest) {
        m_out += "TEXT";
        if (!Trim(rest).empty()) {
            // The string stands on the keyword line: keep it as read.
            m_out += rest;
            EndLine();
        } else {
            EndLine();
            std::string_view label;
            if (NextLine(label)) CopyLine(label);
        }
        std::string_view box;
        NeededLine(box);
        const double p1 = PointLineNumber(box);
        const double q1 = PointLineNumber(box);
        const double p2 = PointLineNumber(box);
        const double q2 = PointLineNumber(box);
        AppendPair(p1, q1);
        AppendPair(p2, q2);
        EndLine();
    }

    void Pline(std::string_view rest) {
        std::string_view trimmed = Trim(rest);
        if (trimmed.empty()) {
            // The point count stands alone on the next line.
            m_out += "PLINE";
            EndLine();
            std::string_view countLine;
            if (!NextLine(countLine)) return;
            int32_t points = 0;
            if (!ScanInteger(Trim(countLine), points)) {
                CopyLine(countLine);
                return;
            }
            m_out += ' ';
            AppendInteger(points);
            EndLine();
            PairLines(points);
            return;
        }
        std::string_view words = trimmed;
        const std::string_view firstWord = NextToken(words);
        if (firstWord.size() == 8 && StartsWithKeyword(firstWord, "MULTIPLE")) {
            // PLINE MULTIPLE k, or PLINE MULTIPLE k n (the first section's
            // count on the keyword line); any other text makes k 0.
            int32_t sections = 0;
            int32_t firstCount = 0;
            const std::string_view sectionText = NextToken(words);
            const std::string_view firstText = NextToken(words);
            bool inlineFirst = false;
            if (words.empty() && ScanInteger(sectionText, sections)) {
                inlineFirst = !firstText.empty() && ScanInteger(firstText, firstCount);
                if (!firstText.empty() && !inlineFirst) sections = 0;
            }
            m_out += "PLINE MULTIPLE ";
            AppendInteger(sections);
            if (inlineFirst) {
                m_out += ' ';
                AppendInteger(firstCount);
            }
            EndLine();
            for (int32_t i = 0; i < sections; ++i) {
                if (i == 0 && inlineFirst) {
                    PairLines(firstCount);
                } else if (!PolygonWithCountLine()) {
                    break;
                }
            }
            return;
        }
        const int32_t points = ReadCount(trimmed);
        WriteKeywordAndCount("PLINE", points);
        PairLines(points);
    }

    // Rewrites a Center clause of a region or a Label clause of a text;
    // false when the line is neither.
    bool HandleClause(std::string_view line) {
        std::string_view rest = line;
        const std::string_view first = NextToken(rest);
        if (m_clauseOwner == ClauseOwner::kRegion) {
            if (!(first.size() == 6 && StartsWithKeyword(first, "CENTER"))) return false;
        } else {
            if (!(first.size() == 5 && StartsWithKeyword(first, "LABEL"))) return false;
            const std::string_view line2 = NextToken(rest);
            const std::string_view style = NextToken(rest);
            if (!(line2.size() == 4 && StartsWithKeyword(line2, "LINE"))) return false;
            if (!((style.size() == 6 && StartsWithKeyword(style, "SIMPLE")) ||
                  (style.size() == 5 && StartsWithKeyword(style, "ARROW"))))
                return false;
        }
        const size_t numbersAt = rest.data() - line.data();
        const double p = PointLineNumber(rest);
        const double q = PointLineNumber(rest);
        m_out += line.substr(0, numbersAt);
        AppendPair(p, q);
        EndLine();
        return true;
    }

    const RotationParameters& m_parameters;
    LineReader& m_reader;
    const ByteSink& m_sink;
    ConversionStats& m_stats;
    OutputBuffer m_out;
    int32_t m_columnsLeft = 0;
    int32_t m_collectionPartsLeft = 0;
    ClauseOwner m_clauseOwner = ClauseOwner::kNone;
    bool m_inData = false;
    bool m_inCollectionPart = false;
    bool m_coordSysOpen = false;
};

}  // namespace

const char* ObjectKindName(ObjectKind kind) {
    static constexpr const char* kNames[] = {"NONE", "POINT",     "LINE",       "PLINE",
                                             "REGION", "ARC",     "TEXT",       "RECT",
                                             "ROUNDRECT", "ELLIPSE", "MULTIPOINT", "COLLECTION"};
    const size_t index = static_cast<size_t>(kind);
    return index < kObjectKindCount ? kNames[index] : "";
}

std::string_view SplitToken(std::string_view& text) { return NextToken(text); }

std::string SplitToken(std::string& text) {
    std::string_view view = text;
    std::string token(SplitToken(view));
    text = std::string(view);
    return token;
}

void RewriteMif(const RotationParameters& parameters, const ByteSource& source, const ByteSink& sink,
                ConversionStats& stats, const ProgressCallback& progress) {
    LineReader reader(source, progress, stats.mifBytesRead);
    MifRewriter rewriter(parameters, reader, sink, stats);
    rewriter.Run();
}

MapFileNames DeriveMapFileNames(std::string_view inName, std::string_view outName) {
    return {ReplaceExtension(inName, ".MIF"), ReplaceExtension(inName, ".MID"),
            ReplaceExtension(outName, ".MIF"), ReplaceExtension(outName, ".MID")};
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the input .MID; no file of that name is no failure.
std::optional<InputFile> OpenOptionalInput(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
    return std::optional<InputFile>(std::in_place, path);
}

}  // namespace

ConversionStats ConvertMifMid(const RotationParameters& parameters, std::string_view inName,
                              std::string_view outName, const ProgressCallback& progress) {
    const MapFileNames names = DeriveMapFileNames(inName, outName);
    InputFile inMif(ResolveExtensionCase(names.inMif));
    std::optional<InputFile> inMid = OpenOptionalInput(ResolveExtensionCase(names.inMid));

    // Writing onto an input would destroy it: refuse before anything is
    // written, as the system refuses to share a file open for reading.
    for (const std::string* output : {&names.outMif, &names.outMid}) {
        struct stat status {};
        if (stat(output->c_str(), &status) != 0) continue;
        if (SameFile(status, inMif.Status()) || (inMid && SameFile(status, inMid->Status())))
            throw Error("I/O エラー (32)");
    }

    ConversionStats stats;
    ReplacementFile outMif(names.outMif);
    RewriteMif(
        parameters, [&](char* buffer, size_t size) { return inMif.Read(buffer, size); },
        [&](const char* data, size_t size) { outMif.Write(data, size); }, stats, progress);
    outMif.Close();

    std::optional<ReplacementFile> outMid;
    if (inMid) {
        outMid.emplace(names.outMid);
        ByteBuffer buffer(kReadChunk);
        while (const size_t count = inMid->Read(buffer.data(), buffer.size())) {
            outMid->Write(buffer.data(), count);
            stats.midBytes += count;
        }
        outMid->Close();
        stats.midCopied = true;
    }
    outMif.Commit();
    if (outMid) outMid->Commit();
    return stats;
}

}  // namespace helmert
