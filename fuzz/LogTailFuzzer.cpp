// The streamed tail of any file content and tail length equals the same text built plainly in memory
// (lines ended by CR LF, LF or a lone CR, each re-ended with the marker; chunks of 5000 bytes).
#include "service/LogTailStream.h"

#include "protocol/Protocol.h"

#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray plainTail(const QByteArray& file, qint64 n)
{
    const QByteArray tail = file.mid(n >= file.size() ? 0 : file.size() - n - 1);
    QByteArray text;
    qsizetype pos = 0;
    while (pos < tail.size()) {
        qsizetype end = pos;
        while (end < tail.size() && tail[end] != '\n' && tail[end] != '\r')
            ++end;
        text += tail.mid(pos, end - pos) + protocol::kLineBreakMarker;
        if (end == tail.size())
            break;
        pos = end + 1;
        if (tail[end] == '\r' && pos < tail.size() && tail[pos] == '\n')
            ++pos;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    qint32 n = 0;
    std::memcpy(&n, data, 4);
    if (n < 0)
        n = -(n + 1);
    const QByteArray content(reinterpret_cast<const char*>(data) + 4, qsizetype(size - 4));
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open())
        std::abort();
    file.resize(0);
    file.seek(0);
    file.write(content);
    file.flush();

    LogTailStream stream;
    if (!stream.open(QFile::encodeName(file.fileName()), n))
        std::abort();
    QByteArray streamed;
    qsizetype chunks = 0;
    while (!stream.atEnd()) {
        const QByteArray chunk = stream.nextChunk();
        if (chunk.size() > protocol::kChunkSize || (!stream.atEnd() && chunk.size() != protocol::kChunkSize))
            std::abort();
        streamed += chunk;
        ++chunks;
    }
    const QByteArray expected = plainTail(content, n);
    if (streamed != expected || chunks != expected.size() / protocol::kChunkSize + 1 || streamed.contains('\r'))
        std::abort();
    return 0;
}
