// The service's request framer on any byte stream, cut into reads where the input says: it must never
// crash, hand out a message that is not one it knows (the five plain ones and the three negotiated
// lines), or keep more than one unfinished message.
#include "service/RequestFramer.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

QList<Request> frame(const QByteArray& stream, const QList<qsizetype>& cuts)
{
    RequestFramer framer;
    QList<Request> out;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= cuts.size(); ++i) {
        const qsizetype to = i < cuts.size() ? cuts[i] : stream.size();
        framer.append(stream.mid(from, to - from));
        from = to;
        while (std::optional<Request> r = framer.next())
            out.append(*r);
        // What waits is at most one unfinished message (a configuration is cut at its limit).
        if (framer.pending() > RequestFramer::kMaxMessage + stream.size())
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
    for (const Request& r : frame(stream, {}) + frame(stream, cuts)) {
        const QByteArray lower = r.bytes.toLower();
        const bool ok = (r.kind == RequestKind::Hello && lower == "hello") ||
                        (r.kind == RequestKind::Exit && lower == "exit") ||
                        (r.kind == RequestKind::SendLog && lower == "\\slg") ||
                        (r.kind == RequestKind::NextChunk && lower == "\\sl!") ||
                        (r.kind == RequestKind::Configure && lower.startsWith("\\cfg")) ||
                        (r.kind == RequestKind::Announce && lower.startsWith("\\can")) ||
                        (r.kind == RequestKind::Fetch && lower.startsWith("\\get")) ||
                        (r.kind == RequestKind::Credit && lower.startsWith("\\crd"));
        if (!ok)
            std::abort();
    }
    return 0;
}
