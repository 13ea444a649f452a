/*
 * Splits a byte source into lines at CR, LF or CRLF, refilling a buffer that grows when it runs
 * low on room. Next returns whole lines of up to kLongestWholeLine bytes; a longer line comes back
 * as its first part with m_inLongLine set, and its rest is handed out in pieces by
 * NextPieceOfLongLine. Fill moves unread bytes to the front of the buffer, grows it when needed,
 * reads more, stops at the end-of-file mark and reports progress.
 */
#include "mif/line_reader.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace helmert {
namespace {

constexpr char kEndOfFileMark = 0x1A;

}  // namespace

// With SSE2, 16 bytes are compared against CR and LF at once; bit i of the mask is set where byte
// i is a break, so mask 0b1000 gives p + 3. Any tail shorter than 16 bytes is scanned one byte at
// a time.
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

bool LineReader::Next(std::string_view& line) {
    std::string_view rest;
    // The rest of an unfinished long line is read and dropped before the next line begins.
    while (NextPiece(rest)) {
    }
    m_lineOffset = NextOffset();
    size_t scanned = 0;  // bytes from m_begin on known to hold no line break
    for (;;) {
        const char* begin = m_data + m_begin;
        const char* end = m_data + m_end;
        const char* p = FindLineBreak(begin + scanned, end);
        // No break within kLongestWholeLine bytes: the first part is returned and the rest is left
        // for the long-line path.
        if (static_cast<size_t>(p - begin) > kLongestWholeLine) {
            line = std::string_view(begin, kLongestWholeLine);
            m_begin += kLongestWholeLine;
            m_inLongLine = true;
            return true;
        }
        if (p < end) {
            // A CR as the last buffered byte with more input to come forces a refill, so a CRLF
            // split across reads counts as one break and not two.
            if (*p == '\r' && p + 1 == end && !m_atEnd) {
                // scanned is counted from m_begin, so it stays valid after Fill moves the unread
                // bytes to the front of the buffer.
                scanned = p - begin;
                Fill();  // Is an LF the next byte?
                continue;
            }
            line = std::string_view(begin, p - begin);
            size_t breakLength = (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
            m_begin = (p - m_data) + breakLength;
            return true;
        }
        if (m_atEnd) {
            // A last line without a line break is still returned; only an empty remainder ends the
            // reading.
            if (m_begin == m_end) return false;
            line = std::string_view(begin, end - begin);
            m_begin = m_end;
            return true;
        }
        scanned = end - begin;
        Fill();
    }
}

bool LineReader::NextPieceOfLongLine(std::string_view& piece) {
    for (;;) {
        const char* begin = m_data + m_begin;
        const char* end = m_data + m_end;
        const char* p = FindLineBreak(begin, end);
        if (p < end) {
            if (*p == '\r' && p + 1 == end && !m_atEnd) {
                // A CR left at the end of the buffer is kept back with the bytes before it and
                // settled on the next call, once a refill shows whether an LF follows.
                if (p == begin) {
                    Fill();  // Is an LF the next byte?
                    continue;
                }
                piece = std::string_view(begin, p - begin);
                m_begin = p - m_data;
                return true;
            }
            piece = std::string_view(begin, p - begin);
            size_t breakLength = (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
            m_begin = (p - m_data) + breakLength;
            m_inLongLine = false;
            // A break right at the start of the unread bytes gives an empty piece and false: the
            // long line has ended, and its break has been consumed.
            return !piece.empty();
        }
        if (begin < end) {
            piece = std::string_view(begin, end - begin);
            m_begin = m_end;
            return true;
        }
        if (m_atEnd) {
            m_inLongLine = false;
            return false;
        }
        Fill();
    }
}

void LineReader::Fill() {
    char* buffer = m_buffer.data();
    if (m_begin > 0) {
        std::memmove(buffer, buffer + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // The buffer doubles when less than half a read chunk of room is left after moving the unread
    // bytes forward.
    if (m_buffer.size() - m_end < kReadChunk / 2) {
        m_buffer.Grow(m_buffer.size() * 2, m_end);
        buffer = m_buffer.data();
        m_data = buffer;
    }
    const size_t count = (*m_source)(buffer + m_end, m_buffer.size() - m_end);
    if (count == 0) {
        m_atEnd = true;
        return;
    }
    *m_bytesRead += count;
    const size_t end = m_end;
    // Bytes from the end-of-file mark on are dropped and reading stops there. For a 100-byte read
    // whose mark is the 40th byte, m_bytesRead grows by 100 and m_sourceBytes by 39.
    if (const void* mark = std::memchr(buffer + m_end, kEndOfFileMark, count)) {
        m_end = static_cast<size_t>(static_cast<const char*>(mark) - buffer);
        m_atEnd = true;
    } else {
        m_end += count;
    }
    m_sourceBytes += m_end - end;
    // The callback gets the running total of bytes read after every read that returned data.
    if (*m_progress) (*m_progress)(*m_bytesRead);
}

}  // namespace helmert
