/*
 * Runs the rewriter's line loop and collects its output. Run takes a put-back line if there is
 * one, or else the next line, and keeps clause lines back while a TEXT box is held. It hands every
 * other line to HandleLine. At the end it writes the held text, settles the unit and flushes. A
 * failure of the source or the sink sets m_ioFailed, so Run rethrows it unchanged, while any other
 * Error becomes a MapFileError naming m_lineNumber. Output gathers in m_out until Flush hands it
 * to the sink, and m_flushed marks the bytes the sink already has while KeepOutput is in force.
 */
#include "rewrite/mif_rewriter.h"

#include <utility>

#include "base/error.h"
#include "numbers/number_syntax.h"

namespace helmert {

MifRewriter::MifRewriter(const ConversionOptions& options, LineReader& reader, const ByteSink& sink,
                         ConversionStats& stats, std::optional<int> blockDecimals)
    : m_transform(options.transform), m_decimalsOption(options.decimals), m_reader(reader), m_sink(sink),
      m_stats(stats), m_exact(options.exactShapes), m_fitBounds(options.fitBounds),
      m_quarterTurn(IsQuarterTurn(options.transform)), m_halfTurn(IsHalfTurn(options.transform)),
      m_turn(TurnDegrees(options.transform)), m_scale(TransformScale(options.transform)),
      m_fastPairLines(options.fastPairLines) {
    // A block starts inside the Data section with its unit settled, so no header line is looked
    // for and BetweenObjects can hold from the first line.
    if (blockDecimals) {
        m_inData = true;
        m_unitFixed = true;
        m_decimals = *blockDecimals;
    }
}

void MifRewriter::Run(const std::function<bool()>& beforeLine) {
    try {
        std::string_view line;
        for (;;) {
            if (beforeLine && BeforeLine(beforeLine)) break;
            if (!TakeLine(line)) break;
            // A clause kept back for the held text skips HandleLine.
            if (m_text.pending && HoldTextClause(line)) continue;
            HandleLine(line);
        }
        // The held text is written before FixUnit and the final Flush, so its bytes still reach
        // the sink.
        if (m_text.pending) WriteHeldText();
        FixUnit();
        Flush();
    } catch (const MapFileError&) {
        // A MapFileError already names its line.
        throw;
    } catch (const Error& error) {
        // A failing source or sink speaks for itself; a failure of the
        // map's text says where it stands.
        if (m_ioFailed) throw;
        throw MapFileError(error.what(), {}, m_lineNumber);
    }
}

std::optional<uint64_t> MifRewriter::NextLineOffset() const {
    // A put-back line starts at the offset the reader gave when PutBack ran.
    if (m_hasPending) return m_pendingOffset;
    // While a long line is still being read in pieces, there is no offset to give.
    if (!m_reader.Whole()) return std::nullopt;
    return m_reader.NextOffset();
}

void MifRewriter::EndObject() {
    if (m_text.pending) WriteHeldText();
    Flush();
}

void MifRewriter::KeepOutput(ByteBuffer&& buffer) {
    // What was written before goes to the sink first, so the kept output starts after it.
    Flush();
    m_out.Adopt(std::move(buffer));
    m_flushed = 0;
    m_keepOutput = true;
}

ByteBuffer MifRewriter::TakeOutput(size_t& size) {
    size = m_out.size();
    m_flushed = 0;
    m_keepOutput = false;
    return m_out.Release();
}

void MifRewriter::SkipTo(uint64_t offset, uint64_t lines) {
    m_reader.Restart(offset);
    if (m_hasPending) {
        --m_lineNumber;
        --m_stats.lines;
    }
    m_hasPending = false;
    m_lineNumber += lines;
}

bool MifRewriter::BeforeLine(const std::function<bool()>& beforeLine) {
    try {
        return beforeLine();
    } catch (const MapFileError&) {
        throw;
    } catch (const Error&) {
        // This marks the failure as the caller's I/O, so Run rethrows it as it is.
        m_ioFailed = true;
        throw;
    }
}

bool MifRewriter::NextLineStart(std::string_view& line) {
    bool more = false;
    try {
        more = m_reader.Next(line);
    } catch (const Error&) {
        m_ioFailed = true;
        throw;
    }
    if (!more) {
        m_sawEnd = true;
        return false;
    }
    ++m_stats.lines;
    ++m_lineNumber;
    return true;
}

bool MifRewriter::NextLine(std::string_view& line) {
    if (!NextLineStart(line)) return false;
    RequireWhole(line);
    return true;
}

void MifRewriter::RequireWhole(std::string_view start) {
    // A line too long to hold whole is reported as a bad number, quoting its beginning.
    if (!m_reader.Whole()) throw Error(NotAFloatMessage(start));
}

bool MifRewriter::TakeLine(std::string_view& line) {
    if (m_hasPending) {
        m_hasPending = false;
        line = m_pending;
        return true;
    }
    return NextLineStart(line);
}

void MifRewriter::PutBack(std::string_view line) {
    m_pending = line;
    m_pendingOffset = m_reader.LineOffset();
    m_hasPending = true;
}

bool MifRewriter::NeededLine(std::string_view& line) {
    if (NextLine(line)) return true;
    // The view is cleared so that the caller sees no text left over from an earlier line.
    line = {};
    return false;
}

void MifRewriter::HandleLine(std::string_view line) {
    // Lines of the Columns section are copied before any keyword is matched, so a column named
    // like an object is never read as one.
    if (m_columnsLeft > 0) {
        --m_columnsLeft;
        CopyLine(line);
        return;
    }
    // A line of the CoordSys clause is handled as it is written.
    if (m_coordSysOpen) line = ContinueCoordSys(line);

    // An object's keyword, at the line's start or indented.
    size_t at = 0;
    const Keyword* keyword = MatchObjectKeyword(line, at);
    if (m_collectionPartsLeft > 0 && HandleCollectionPart(line, keyword, at)) return;
    if (keyword) {
        m_clauseOwner = ClauseOwner::kNone;
        HandleObject(*keyword, line.substr(at + keyword->word.size()), line);
        return;
    }
    if (!m_inData) HandleHeaderLine(line);
    if (m_clauseOwner != ClauseOwner::kNone && HandleClause(line)) return;
    // With exact shapes, a font symbol clause that no object claimed has its rotation turned.
    if (m_exact && TurnFontSymbol(line)) return;
    CopyLine(line);
}

bool MifRewriter::HandleCollectionPart(std::string_view line, const Keyword* keyword, size_t at) {
    if (keyword && IsCollectionPart(keyword->rule)) {
        --m_collectionPartsLeft;
        m_clauseOwner = ClauseOwner::kNone;
        // A part keeps its indent.
        m_out += line.substr(0, at);
        // A part belongs to its collection: it is no object of its own.
        m_inCollectionPart = true;
        HandleObject(*keyword, line.substr(at + keyword->word.size()), line.substr(at));
        m_inCollectionPart = false;
        return true;
    }
    // Any other object ends the collection's parts.
    if (keyword) m_collectionPartsLeft = 0;
    return false;
}

void MifRewriter::CopyLine(std::string_view line) {
    m_out += line;
    std::string_view piece;
    for (;;) {
        try {
            if (!m_reader.NextPiece(piece)) break;
        } catch (const Error&) {
            m_ioFailed = true;
            throw;
        }
        if (m_keepOutput) {
            m_out += piece;
            if (FlushDue()) Flush();
            continue;
        }
        // Bytes already buffered go to the sink before the piece, which keeps the output in order.
        Flush();
        try {
            m_sink(piece.data(), piece.size());
        } catch (const Error&) {
            m_ioFailed = true;
            throw;
        }
        m_stats.mifBytesWritten += piece.size();
    }
    EndLine();
}

void MifRewriter::Flush() {
    const size_t size = m_out.size() - m_flushed;
    if (size == 0) return;
    try {
        m_sink(m_out.data() + m_flushed, size);
    } catch (const Error&) {
        m_ioFailed = true;
        throw;
    }
    m_stats.mifBytesWritten += size;
    // A kept buffer holds its bytes and only moves m_flushed forward, while otherwise the flushed
    // bytes are dropped.
    if (m_keepOutput) {
        m_flushed = m_out.size();
    } else {
        m_out.clear();
    }
}

}  // namespace helmert
