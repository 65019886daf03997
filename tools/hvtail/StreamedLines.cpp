/*
 * Cuts arriving text after its last LF: the part up to there leaves, joined to what earlier pieces
 * left over, and the rest is kept.
 */
#include "tools/hvtail/StreamedLines.h"

QByteArray StreamedLines::take(QByteArrayView piece)
{
    const qsizetype lastLf = piece.lastIndexOf('\n');
    if (lastLf < 0) {
        m_partial.append(piece);
        return QByteArray();
    }
    QByteArray out;
    if (m_partial.isEmpty()) {
        out = piece.first(lastLf + 1).toByteArray();
    } else {
        // With "ab" waiting, "c\nd" gives "abc\n" and leaves "d".
        out.reserve(m_partial.size() + lastLf + 1);
        out.append(m_partial);
        out.append(piece.first(lastLf + 1));
        m_partial.clear();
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
