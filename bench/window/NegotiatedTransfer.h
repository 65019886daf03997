// The window benchmarks' stand-in for a service: one whole negotiated transfer of a file's tail into
// a connection's copy, asked and answered as on the wire (a fetch that continues the copy gets the
// added bytes, any other a fresh tail).
#pragma once

#include "client/connection/TailCopy.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>

inline void TransferTail(TailCopy& copy, const QByteArray& file, qint64 tailLength)
{
    const protocol::FetchRequest fetch = copy.nextFetch(true);
    const qint64 length = file.size();
    const qint64 firstByte = tailLength >= length ? 0 : length - tailLength - 1;
    const bool added = fetch.since && fetch.end >= firstByte && fetch.end <= length;
    const protocol::TransferHeader header{added, firstByte, added ? fetch.end : firstByte, length, "bench"};
    copy.begin(header);
    for (qint64 at = header.from; at < header.end; at += protocol::kMaxDataBody) {
        const qint64 size = std::min<qint64>(protocol::kMaxDataBody, header.end - at);
        copy.add(at, QByteArrayView(file).sliced(at, size));
    }
    copy.finish(header.end);
}
