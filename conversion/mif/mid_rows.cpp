#include "mif/mid_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace helmert {
namespace {

constexpr char kEndOfFileMark = 0x1A;

bool IsSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == kEndOfFileMark; }

// The first byte at or after `p` that breaks a line, quotes or ends the
// file; `end` for none. Sixteen bytes at a time where they can be had.
const char* NextSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i mark = _mm_set1_epi8(kEndOfFileMark);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, mark)));
        const int mask = _mm_movemask_epi8(found);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && !IsSpecial(*p)) ++p;
    return p;
}

}  // namespace

void MidRowCounter::Add(const char* data, size_t size) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end && !m_ended) {
        const char* special = NextSpecial(p, end);
        if (special > p) {
            m_rowOpen = true;
            m_lastBreak = 0;
        }
        if (special == end) return;
        const char c = *special;
        p = special + 1;
        if (c == kEndOfFileMark) {
            m_ended = true;
        } else if (c == '"') {
            m_quoted = !m_quoted;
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
