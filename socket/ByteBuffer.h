// A byte queue with read and write indexes: taking bytes from the front moves an index, and the
// bytes are moved down only when the free space at the back runs out. Single-threaded.
#pragma once

#include <cstddef>
#include <vector>

class ByteBuffer {
public:
    size_t readableBytes() const { return m_writeIndex - m_readIndex; }
    bool empty() const { return m_writeIndex == m_readIndex; }
    const char* peek() const { return m_data.data() + m_readIndex; }

    void retrieve(size_t n);
    void retrieveAll();
    void append(const char* data, size_t n);
    void append(const ByteBuffer& other) { append(other.peek(), other.readableBytes()); }

    // Room for at least n more bytes at the back; write there, then call hasWritten.
    char* beginWrite(size_t n);
    void hasWritten(size_t n) { m_writeIndex += n; }

    // Empties the buffer and gives its memory back.
    void release();
    size_t capacity() const { return m_data.size(); }

private:
    std::vector<char> m_data;
    size_t m_readIndex = 0;
    size_t m_writeIndex = 0;
};
