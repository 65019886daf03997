// Test helper: the tail text built the plain way, all in memory, step by step as the service's
// transfer is defined (last N + 1 bytes, lines ended by CR LF, LF or a lone CR re-ended with CR LF,
// every CR LF replaced by the marker), and its cut into chunks. The streamed tail must match it byte
// for byte.
#pragma once

#include "protocol/Protocol.h"

#include <QByteArray>
#include <QList>

inline QByteArray referenceTail(const QByteArray& file, qint64 n)
{
    const qint64 length = file.size();
    const QByteArray tail = file.mid(n >= length ? 0 : length - n - 1);
    QByteArray text;
    qsizetype pos = 0;
    while (pos < tail.size()) {
        // A line ends at CR LF, at LF, or at a CR alone.
        qsizetype end = pos;
        while (end < tail.size() && tail[end] != '\n' && tail[end] != '\r')
            ++end;
        text += tail.mid(pos, end - pos) + "\r\n";
        if (end == tail.size())
            break;
        pos = end + 1;
        if (tail[end] == '\r' && pos < tail.size() && tail[pos] == '\n')
            ++pos;
    }
    text.replace("\r\n", protocol::kLineBreakMarker);
    return text;
}

inline QList<QByteArray> referenceChunks(const QByteArray& text)
{
    QList<QByteArray> chunks;
    const qsizetype count = text.size() / protocol::kChunkSize + 1;
    for (qsizetype i = 0; i < count; ++i)
        chunks.append(text.mid(i * protocol::kChunkSize, protocol::kChunkSize));
    return chunks;
}
