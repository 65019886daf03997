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
    QByteArray text = std::move(m_text);
    clear();
    return text;
}
