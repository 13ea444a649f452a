#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/byte_buffer.h"

namespace helmert {

// A source of bytes: returns how many it placed in `buffer` (0 at the end),
// throws Error on a read failure.
using ByteSource = std::function<size_t(char* buffer, size_t size)>;
// Called now and then with the number of bytes read so far.
using ProgressCallback = std::function<void(uint64_t bytesRead)>;

// The size in which sources are read.
constexpr size_t kReadChunk = 1 << 18;
// The longest line a reader hands out whole; of a longer line it hands out
// this many bytes of its beginning, and the rest follows in pieces.
constexpr size_t kLongestWholeLine = 1 << 20;

// The first CR or LF in [p, end), or end.
const char* FindLineBreak(const char* p, const char* end);

// Splits a byte source into lines ending at CR LF, LF or CR; a 0x1A byte
// ends the input, as does the source's end (the last line needs no break).
// Adds every byte read to `bytesRead` and reports it to `progress`. Holds at
// most about two MiB, however long the lines.
class LineReader {
public:
    LineReader(const ByteSource& source, const ProgressCallback& progress, uint64_t& bytesRead)
        : m_source(&source), m_progress(&progress), m_bytesRead(&bytesRead), m_buffer(kReadChunk),
          m_data(m_buffer.data()) {}

    // Splits `bytes`, the whole input, held by the caller while the reader
    // lives and free of the 0x1A byte, without copying them; the lines
    // count as read, with no progress to report. Restart is not for it.
    explicit LineReader(std::string_view bytes)
        : m_buffer(0), m_data(bytes.data()), m_end(bytes.size()), m_atEnd(true), m_sourceBytes(bytes.size()) {}

    // The next line without its line break, or its first kLongestWholeLine
    // bytes when it is longer (Whole() then says false); false at the end of
    // the input. The rest of the line before, if not taken by NextPiece, is
    // skipped. The view stays valid until the next call of Next or NextPiece.
    bool Next(std::string_view& line);

    // True when the view Next gave last is the whole line.
    bool Whole() const { return !m_inLongLine; }

    // The next piece of the current line after what Next and NextPiece gave
    // so far, up to its line break; false when the line has no more. The
    // view stays valid until the next call.
    bool NextPiece(std::string_view& piece) {
        if (!m_inLongLine) return false;
        return NextPieceOfLongLine(piece);
    }

    // The bytes read and not yet handed out, for a caller that takes whole
    // lines from them itself, and whether the input ends after them. Only
    // after a whole line.
    std::string_view Buffered() const {
        return std::string_view(m_data + m_begin, m_end - m_begin);
    }
    bool InputEnds() const { return m_atEnd; }
    // Hands out the first `size` bytes of Buffered() as taken.
    void Consume(size_t size) { m_begin += size; }

    // Where in the source the line Next gave last begins, and where the
    // next line begins (valid when Whole()), counted in bytes from the
    // source's first byte, or from the offset given to Restart.
    uint64_t LineOffset() const { return m_lineOffset; }
    uint64_t NextOffset() const { return m_sourceBytes - (m_end - m_begin); }

    // Drops what is held and goes on with the source's next bytes, which
    // stand at `offset`.
    void Restart(uint64_t offset) {
        m_begin = m_end = 0;
        m_atEnd = false;
        m_inLongLine = false;
        m_sourceBytes = offset;
    }

private:
    bool NextPieceOfLongLine(std::string_view& piece);
    void Fill();

    const ByteSource* m_source = nullptr;  // none for bytes held whole
    const ProgressCallback* m_progress = nullptr;
    uint64_t* m_bytesRead = nullptr;
    ByteBuffer m_buffer;
    const char* m_data;  // the bytes held: m_buffer's, or the caller's
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_atEnd = false;
    bool m_inLongLine = false;  // the current line goes on at m_begin
    uint64_t m_sourceBytes = 0;  // offset of the byte after m_end
    uint64_t m_lineOffset = 0;
};

}  // namespace helmert
