#include "protocol/PlainTransferText.h"

#include "protocol/LineBreakMarker.h"

#include <algorithm>

void PlainTransferText::reserve(qint64 bytes)
{
    m_text.reserve(qsizetype(std::min(bytes, kMostReserved)));
}

void PlainTransferText::append(QByteArrayView encoded)
{
    m_encoded += encoded.size();
    if (!m_held.isEmpty()) {
        // The marker's '<' occurs only at its start, so the held bytes either go on into this piece's
        // first bytes or are text.
        const QByteArrayView rest = protocol::lineBreakMarker().sliced(m_held.size());
        const qsizetype compared = std::min(rest.size(), encoded.size());
        if (encoded.first(compared) == rest.first(compared)) {
            if (compared < rest.size()) {
                m_held.append(encoded);
                return;
            }
            m_text.append("\r\n", 2);
            m_held.clear();
            encoded = encoded.sliced(compared);
        } else {
            m_text.append(m_held);
            m_held.clear();
        }
    }
    decode(encoded);
    if (m_lineLimit > 0)
        keepLastLines();
}

void PlainTransferText::keepLastLines()
{
    // Line ends as the snapshot counts them: an LF right after a CR.
    const char* data = m_text.constData();
    const qsizetype size = m_text.size();
    for (qsizetype at = m_counted; at < size;) {
        const void* hit = std::memchr(data + at, '\n', std::size_t(size - at));
        if (!hit)
            break;
        const qsizetype lf = static_cast<const char*>(hit) - data;
        if (lf > m_begin && data[lf - 1] == '\r')
            ++m_lines;
        at = lf + 1;
    }
    m_counted = size;
    // Dropped a quarter of the limit at a time, so each byte is looked at a bounded number of times.
    if (m_lines <= m_lineLimit + m_lineLimit / 4)
        return;
    qint64 drop = m_lines - m_lineLimit;
    qsizetype at = m_begin;
    while (drop > 0) {
        const qsizetype lf = qsizetype(static_cast<const char*>(std::memchr(data + at, '\n', std::size_t(size - at))) - data);
        if (lf > m_begin && data[lf - 1] == '\r')
            --drop;
        at = lf + 1;
    }
    m_droppedBytes += at - m_begin;
    m_droppedLines += m_lines - m_lineLimit;
    m_lines = m_lineLimit;
    m_begin = at;
    // The kept text moves to the front once the dropped part is larger than it: the pages written
    // stay about twice what is kept.
    const qsizetype kept = size - m_begin;
    if (m_begin > std::max<qsizetype>(kept, 1024 * 1024)) {
        std::memmove(m_text.data(), m_text.constData() + m_begin, std::size_t(kept));
        m_text.resize(kept);
        m_counted = kept;
        m_begin = 0;
    }
}

void PlainTransferText::decode(QByteArrayView encoded)
{
    const qsizetype cut = protocol::lineBreakMarkerCutAtEnd(encoded);
    const qsizetype from = m_text.size();
    m_text.append(encoded.first(encoded.size() - cut));
    m_text.truncate(from + protocol::decodeLineBreakMarkers(m_text.data() + from, m_text.size() - from));
    if (cut > 0)
        m_held = encoded.last(cut).toByteArray();  // the next piece may end the marker
}

QByteArray PlainTransferText::finish()
{
    m_text.append(m_held);
    if (m_begin > 0)
        m_text.remove(0, m_begin);
    QByteArray text = std::move(m_text);
    clear();
    return text;
}
