#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace helmert {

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

}  // namespace helmert
