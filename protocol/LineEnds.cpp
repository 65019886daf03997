#include "protocol/LineEnds.h"

#include <algorithm>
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
    if (p == end)
        return;
    const bool crlf = m_ending == Ending::CrLf;
    const qsizetype endLength = crlf ? 2 : 1;
    // Written in place: a line end grows by one byte at most (LF or a lone CR becoming CR LF), and log
    // lines are longer than 32 bytes, so this room is nearly always enough; where it is not, the worst
    // case of the rest is made room for once.
    qsizetype used = text.size();
    text.resize(used + (end - p) + (crlf ? (end - p) / 32 + 2 : 0));
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        if (const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(lineEnd - p))))
            lineEnd = cr;
        const qsizetype content = lineEnd - p;
        if (used + content + endLength > text.size())
            text.resize(used + content + endLength + 2 * (end - lineEnd));
        char* out = text.data() + used;
        std::memcpy(out, p, std::size_t(content));
        used += content;
        if (lineEnd == end) {
            m_inLine = m_inLine || content > 0;
            break;
        }
        if (crlf)
            out[content] = '\r';
        out[content + endLength - 1] = '\n';
        used += endLength;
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
    text.resize(used);
}
