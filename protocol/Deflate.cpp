/*
 * Packs and unpacks single message bodies with zlib's one-call functions, giving nothing on
 * failure.
 */
#include "protocol/Deflate.h"

#include <zlib.h>

namespace protocol {

std::optional<QByteArray> deflateBody(QByteArrayView raw, int level)
{
    if (raw.isEmpty())
        return std::nullopt;
    // The worst-case size, so compress2 has room even for data that grows; the call then sets size
    // to the real length.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), level) != Z_OK)
        return std::nullopt;
    if (qsizetype(size) >= raw.size())
        return std::nullopt;
    packed.truncate(qsizetype(size));
    return packed;
}

std::optional<QByteArray> inflateBody(QByteArrayView packed, qsizetype length)
{
    if (length < 0 || packed.isEmpty())
        return std::nullopt;
    // One byte of room beyond the announced length tells "more than announced" from "exactly".
    QByteArray raw(length + 1, Qt::Uninitialized);
    uLongf made = uLongf(raw.size());
    uLong used = uLong(packed.size());
    const int rc = uncompress2(reinterpret_cast<Bytef*>(raw.data()), &made,
                               reinterpret_cast<const Bytef*>(packed.data()), &used);
    // With length 10 the buffer holds 11 bytes: a body of 11 sets made to 11 and is refused, and
    // used below packed.size() shows bytes after the zlib end.
    if (rc != Z_OK || qsizetype(made) != length || qsizetype(used) != packed.size())
        return std::nullopt;
    raw.truncate(length);
    return raw;
}

}  // namespace protocol
