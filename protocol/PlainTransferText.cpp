#include "protocol/PlainTransferText.h"

#include "protocol/Protocol.h"

#include <algorithm>
#include <cstring>

namespace {

const QByteArrayView kMarker(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);

}  // namespace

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
        const QByteArrayView rest = kMarker.sliced(m_held.size());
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
    const char* const data = encoded.data();
    const qsizetype size = encoded.size();
    qsizetype from = 0;
    while (from < size) {
        const void* hit = std::memchr(data + from, kMarker[0], std::size_t(size - from));
        const qsizetype at = hit ? static_cast<const char*>(hit) - data : size;
        m_text.append(data + from, at - from);
        if (at == size)
            return;
        const qsizetype left = size - at;
        if (left >= kMarker.size()) {
            if (std::memcmp(data + at, kMarker.data(), std::size_t(kMarker.size())) == 0) {
                m_text.append("\r\n", 2);
                from = at + kMarker.size();
            } else {
                m_text.append(data[at]);
                from = at + 1;
            }
            continue;
        }
        if (encoded.sliced(at) == kMarker.first(left)) {
            m_held = encoded.sliced(at).toByteArray();  // the next piece may end the marker
            return;
        }
        m_text.append(data[at]);
        from = at + 1;
    }
}

QByteArray PlainTransferText::finish()
{
    m_text.append(m_held);
    QByteArray text = std::move(m_text);
    clear();
    return text;
}
