#include "tools/hvtail/StreamedLines.h"

#include <cstring>

QByteArray StreamedLines::take(QByteArrayView piece)
{
    // The text's only CRs are those of its CR LF ends, so the last LF ends the last whole line.
    const qsizetype lastLf = piece.lastIndexOf('\n');
    if (lastLf < 0) {
        m_partial.append(piece);
        return QByteArray();
    }
    QByteArray out;
    out.reserve(m_partial.size() + lastLf + 1);
    out.append(m_partial);
    m_partial.clear();
    const char* p = piece.data();
    const char* const end = p + lastLf + 1;
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
        if (!cr) {
            out.append(p, end - p);
            break;
        }
        out.append(p, cr - p);
        p = cr + 1;  // the LF after it stays
    }
    m_partial.append(piece.sliced(lastLf + 1));
    return out;
}

QByteArray StreamedLines::flush()
{
    if (m_partial.isEmpty())
        return QByteArray();
    QByteArray out = m_partial + '\n';
    m_partial.clear();
    return out;
}
