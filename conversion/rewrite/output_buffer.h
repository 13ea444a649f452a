#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/byte_buffer.h"
#include "rewrite/pair_lines.h"

namespace helmert {

// The rewriter's output collected in one buffer and handed to the sink in
// writes of about kFlushSize bytes.
class OutputBuffer {
public:
    static constexpr size_t kFlushSize = 1 << 18;
    // Bytes that a batch of pair lines may take beyond the flush size.
    static constexpr size_t kSlack = kPairBatch * kPairLineRoom;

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

    // Writes into `buffer` from now on, from its start.
    void Adopt(ByteBuffer&& buffer) {
        if (buffer.size() < kFlushSize + kSlack) buffer = ByteBuffer(kFlushSize + kSlack);
        m_data = std::move(buffer);
        m_size = 0;
    }
    // The buffer with what was written, leaving an empty one.
    ByteBuffer Release() {
        m_size = 0;
        return std::exchange(m_data, ByteBuffer(0));
    }

private:
    ByteBuffer m_data;
    size_t m_size = 0;
};

}  // namespace helmert
