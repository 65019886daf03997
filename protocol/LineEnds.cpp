#include "protocol/LineEnds.h"

#include <cstring>

void LineEnds::append(QByteArrayView raw, QByteArray& text, std::vector<quint8>* endSizes)
{
    const char* p = raw.data();
    const char* const end = p + raw.size();
    if (m_pendingCr && p < end) {
        m_pendingCr = false;
        if (*p == '\n') {
            ++p;
            if (endSizes && !endSizes->empty())
                endSizes->back() = 2;
        }
    }
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        if (const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(lineEnd - p))))
            lineEnd = cr;
        text.append(p, lineEnd - p);
        if (lineEnd == end) {
            m_inLine = m_inLine || lineEnd > p;
            break;
        }
        text.append("\r\n", 2);
        m_inLine = false;
        quint8 size = 1;
        p = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (p == end)
                m_pendingCr = true;
            else if (*p == '\n') {
                ++p;
                size = 2;
            }
        }
        if (endSizes)
            endSizes->push_back(size);
    }
}
