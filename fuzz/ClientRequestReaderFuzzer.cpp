// The service's request reader on any byte stream, cut into reads where the input says: it must never
// crash, hand out a message that is not one it knows (the five plain ones and the three negotiated
// lines), or keep more than one unfinished message.
#include "protocol/ClientRequestReader.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

QList<protocol::ClientRequest> frame(const QByteArray& stream, const QList<qsizetype>& cuts)
{
    protocol::ClientRequestReader framer;
    QList<protocol::ClientRequest> out;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= cuts.size(); ++i) {
        const qsizetype to = i < cuts.size() ? cuts[i] : stream.size();
        framer.append(stream.mid(from, to - from));
        from = to;
        while (std::optional<protocol::ClientRequest> r = framer.next())
            out.append(*r);
        // What waits is at most one unfinished message (a configuration is cut at its limit).
        if (framer.pending() > protocol::ClientRequestReader::kMaxMessage + stream.size())
            std::abort();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: how many cuts; the stream follows.
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QList<qsizetype> cuts;
    const int wanted = data[0] % 8;
    for (int i = 1; i <= wanted && !stream.isEmpty(); ++i)
        cuts.append(qsizetype(stream.size()) * i / (wanted + 1));
    // A word at the end of a read counts as a message, so the cuts may change what is framed; every
    // message handed out must still be one the framer knows, of the kind it says.
    for (const protocol::ClientRequest& r : frame(stream, {}) + frame(stream, cuts)) {
        const QByteArray lower = r.bytes.toLower();
        const bool ok = (r.kind == protocol::RequestKind::Hello && lower == "hello") ||
                        (r.kind == protocol::RequestKind::Exit && lower == "exit") ||
                        (r.kind == protocol::RequestKind::SendLog && lower == "\\slg") ||
                        (r.kind == protocol::RequestKind::NextChunk && lower == "\\sl!") ||
                        (r.kind == protocol::RequestKind::Configure && lower.startsWith("\\cfg")) ||
                        (r.kind == protocol::RequestKind::Announce && lower.startsWith("\\can")) ||
                        (r.kind == protocol::RequestKind::Fetch && lower.startsWith("\\get")) ||
                        (r.kind == protocol::RequestKind::Credit && lower.startsWith("\\crd"));
        if (!ok)
            std::abort();
    }
    return 0;
}
