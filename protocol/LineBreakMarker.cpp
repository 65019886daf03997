#include "protocol/LineBreakMarker.h"

#include "protocol/Protocol.h"

#include <algorithm>
#include <cstring>

namespace protocol {

namespace {

const QByteArrayView kMarker(kLineBreakMarker, kLineBreakMarkerLength);

}  // namespace

QByteArrayView lineBreakMarker()
{
    return kMarker;
}

// The marker's first byte is rare in access logs, so memchr for it skips most of the text.
qsizetype findLineBreakMarker(QByteArrayView text, qsizetype from)
{
    const char* const data = text.data();
    const qsizetype lastStart = text.size() - kMarker.size();
    from = std::max<qsizetype>(from, 0);
    while (from <= lastStart) {
        const void* hit = std::memchr(data + from, kMarker[0], std::size_t(lastStart - from + 1));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char*>(hit) - data;
        if (std::memcmp(data + at, kMarker.data(), std::size_t(kMarker.size())) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

qsizetype lineBreakMarkerCutAtEnd(QByteArrayView text)
{
    const qsizetype window = std::min<qsizetype>(text.size(), kMarker.size() - 1);
    const QByteArrayView end = text.last(window);
    // Only the last first byte can start it: one before would have the marker's first byte inside it.
    const qsizetype at = end.lastIndexOf(kMarker[0]);
    if (at < 0)
        return 0;
    const qsizetype cut = window - at;
    return end.sliced(at) == kMarker.first(cut) ? cut : 0;
}

qsizetype decodeLineBreakMarkers(char* data, qsizetype size)
{
    qsizetype read = 0;
    qsizetype write = 0;
    while (read < size) {
        qsizetype at = findLineBreakMarker(QByteArrayView(data, size), read);
        if (at < 0)
            at = size;
        if (write != read)
            std::memmove(data + write, data + read, std::size_t(at - read));
        write += at - read;
        if (at == size)
            break;
        data[write++] = '\r';
        data[write++] = '\n';
        read = at + kMarker.size();
    }
    return write;
}

}  // namespace protocol
