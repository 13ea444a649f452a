#pragma once

#include <cstddef>
#include <cstdint>

namespace helmert {

// Counts the rows of a .MID as GDAL reads them, from its bytes handed over in
// pieces of any size. A row ends at a line break (CR LF, LF CR, LF or CR)
// outside a double-quoted field: a quoted field may hold line breaks, and
// every double quote opens or closes one ("" inside a field closes and opens
// it again). A last row without a line break counts, as does a blank line;
// a 0x1A byte ends the file, as it ends a .MIF.
class MidRowCounter {
public:
    void Add(const char* data, size_t size);
    // The rows of the bytes added so far, a last one without a break too.
    uint64_t Rows() const { return m_breaks + (m_rowOpen ? 1 : 0); }

private:
    // Counts byte by byte.
    void AddBytes(const char* p, const char* end);

    uint64_t m_breaks = 0;
    char m_lastBreak = 0;  // CR or LF when the byte before was one that ended a row
    bool m_quoted = false;
    bool m_rowOpen = false;  // bytes since the last row ended
    bool m_ended = false;
};

}  // namespace helmert
