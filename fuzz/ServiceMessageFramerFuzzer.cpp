// The client's framing of the service's stream on any bytes cut into reads where the input says: it
// never crashes, never hands out a chunk of more than 5000 bytes, and keeps a bounded buffer.
#include "protocol/ServiceMessageFramer.h"

#include "protocol/Protocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const int pieces = data[0] % 16 + 1;
    ServiceMessageFramer framer;
    qsizetype from = 0;
    qsizetype chunkBytes = 0;
    for (int i = 1; i <= pieces; ++i) {
        const qsizetype to = stream.size() * i / pieces;
        framer.append(QByteArrayView(stream).sliced(from, to - from));
        from = to;
        while (const std::optional<ServiceMessageFramer::Frame> frame = framer.next()) {
            if (frame->kind == ServiceMessageFramer::Kind::ChunkMore)
                chunkBytes += frame->param.size();
            else
                chunkBytes = frame->kind == ServiceMessageFramer::Kind::LogData ? frame->param.size() : 0;
            if (chunkBytes > protocol::kChunkSize)
                std::abort();
        }
        if (framer.pending() > protocol::kChunkSize + ServiceMessageFramer::kMaxGreeting + 16)
            std::abort();
    }
    return 0;
}
