#include "socket/ByteBuffer.h"

#include <algorithm>
#include <cstring>

void ByteBuffer::retrieve(size_t n)
{
    if (n >= readableBytes()) {
        retrieveAll();
        return;
    }
    m_readIndex += n;
}

void ByteBuffer::retrieveAll()
{
    m_readIndex = 0;
    m_writeIndex = 0;
}

void ByteBuffer::append(const char* data, size_t n)
{
    if (n == 0)
        return;
    std::memcpy(beginWrite(n), data, n);
    hasWritten(n);
}

char* ByteBuffer::beginWrite(size_t n)
{
    if (m_data.size() - m_writeIndex < n) {
        const size_t readable = readableBytes();
        if (readable + n <= m_data.size() && readable <= m_data.size() / 2) {
            // Enough room once the unread bytes move to the front. Moving only when they fill at most
            // half the block keeps the cost of moves linear in the bytes appended.
            if (readable > 0)
                std::memmove(m_data.data(), m_data.data() + m_readIndex, readable);
        } else {
            // Grow geometrically so a long stream of appends costs linear time.
            std::vector<char> bigger(std::max(readable + n, m_data.size() * 2));
            if (readable > 0)
                std::memcpy(bigger.data(), m_data.data() + m_readIndex, readable);
            m_data.swap(bigger);
        }
        m_readIndex = 0;
        m_writeIndex = readable;
    }
    return m_data.data() + m_writeIndex;
}

void ByteBuffer::release()
{
    std::vector<char>().swap(m_data);
    m_readIndex = 0;
    m_writeIndex = 0;
}
