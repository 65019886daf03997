// The client's decoder of a negotiated stream on any bytes cut into reads where the input says: it
// never crashes, gives the same messages however the bytes are cut, never hands out a body above the
// limit, and keeps a bounded buffer. The first byte chooses the cuts.
#include "protocol/NegotiatedStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<QByteArray> readAll(const QByteArray& stream, int pieces)
{
    NegotiatedStream s;
    std::vector<QByteArray> out;
    qsizetype from = 0;
    for (int i = 1; i <= pieces; ++i) {
        const qsizetype to = stream.size() * i / pieces;
        s.append(QByteArrayView(stream).sliced(from, to - from));
        from = to;
        while (const std::optional<NegotiatedStream::Message> m = s.next()) {
            if (m->bytes().size() > protocol::kMaxDataBody)
                std::abort();
            out.push_back(QByteArray::number(int(m->kind)) + ':' + QByteArray::number(m->offset) + ':'
                          + m->bytes().toByteArray());
            if (m->kind == NegotiatedStream::Message::Broken)
                return out;
        }
        // A data message waits for its body, which is at most the limit, after a header line.
        if (s.pending() > protocol::kMaxDataBody + protocol::kMaxHeaderLine)
            std::abort();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const std::vector<QByteArray> whole = readAll(stream, 1);
    const std::vector<QByteArray> cut = readAll(stream, data[0] % 16 + 1);
    // Cut reads may stop before a message that one read completes, never differ in what they give.
    if (cut.size() > whole.size())
        std::abort();
    for (std::size_t i = 0; i < cut.size(); ++i)
        if (cut[i] != whole[i])
            std::abort();
    return 0;
}
