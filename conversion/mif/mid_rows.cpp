#include "mif/mid_rows.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace helmert {
namespace {

constexpr char kEndOfFileMark = 0x1A;

#if defined(__SSE2__)
constexpr size_t kBlock = 64;

// The bytes of a 64-byte block equal to `c`, one bit each, the first byte
// in the lowest bit.
uint64_t Matches(const __m128i (&bytes)[4], char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[i], wanted))))
                << (16 * i);
    }
    return mask;
}

// Bit i set when an odd number of the bits 0 to i of `mask` are set.
uint64_t PrefixXor(uint64_t mask) {
    for (int shift = 1; shift < 64; shift *= 2) mask ^= mask << shift;
    return mask;
}
#endif

}  // namespace

void MidRowCounter::Add(const char* data, size_t size) {
    const char* p = data;
    const char* const end = data + size;
#if defined(__SSE2__)
    // Blocks whose line breaks are LF or CR LF outside quotes, as good as
    // every .MID has them, are counted by their bits; any other block, and
    // the tail, byte by byte below.
    while (!m_ended && end - p >= static_cast<ptrdiff_t>(kBlock)) {
        __m128i bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const uint64_t quotes = Matches(bytes, '"');
        const uint64_t inside = PrefixXor(quotes) ^ (m_quoted ? ~uint64_t{0} : 0);
        const uint64_t cr = Matches(bytes, '\r') & ~inside;
        const uint64_t lf = Matches(bytes, '\n') & ~inside;
        const bool plain = Matches(bytes, kEndOfFileMark) == 0 &&
                           // every CR followed by LF within the block, no LF by CR
                           ((cr << 1) & ~lf) == 0 && ((lf << 1) & cr) == 0 &&
                           ((cr >> 63) == 0 || (end - p > static_cast<ptrdiff_t>(kBlock) && p[kBlock] == '\n')) &&
                           // nor across the block before
                           m_lastBreak != '\r' && !(m_lastBreak == '\n' && (cr & 1) != 0);
        if (!plain) {
            AddBytes(p, p + kBlock);
            p += kBlock;
            continue;
        }
        m_breaks += static_cast<uint64_t>(std::popcount(lf));
        m_quoted = ((inside >> 63) & 1) != 0;
        // A CR at the end is followed by the LF that the next block counts.
        const bool endsInBreak = (lf >> 63) != 0;
        // The LF of a CR LF is its second byte; a lone one may begin LF CR.
        m_lastBreak = endsInBreak && ((cr >> 62) & 1) == 0 ? '\n' : 0;
        m_rowOpen = !endsInBreak;
        p += kBlock;
    }
#endif
    if (!m_ended) AddBytes(p, end);
}

void MidRowCounter::AddBytes(const char* p, const char* end) {
    for (; p < end && !m_ended; ++p) {
        const char c = *p;
        if (c == kEndOfFileMark) {
            m_ended = true;
        } else if (c == '"') {
            m_quoted = !m_quoted;
            m_rowOpen = true;
            m_lastBreak = 0;
        } else if (c != '\r' && c != '\n') {
            m_rowOpen = true;
            m_lastBreak = 0;
        } else if (m_quoted) {
            // A line break inside a quoted field belongs to the row.
            m_lastBreak = 0;
        } else if (m_lastBreak != 0 && m_lastBreak != c) {
            // The second byte of CR LF or LF CR.
            m_lastBreak = 0;
        } else {
            ++m_breaks;
            m_rowOpen = false;
            m_lastBreak = c;
        }
    }
}

}  // namespace helmert
