// Reads what a service sends once the window is agreed: every message is self-delimiting there, so the
// stream is cut exactly, whatever the reads. The plain words ("cfgk", "cfg!", "log.", "disc", "lupd")
// are their four bytes, a greeting runs through its "Ready", the negotiated messages ("will", "tail",
// "done") through their LF, and a data message ("data", "defl") through the body its line announces.
// Anything else, or a message past its size limits, breaks the stream for good. Bytes in, messages
// out; owned by the client connection (or a test, or the fuzzer); any single thread.
#pragma once

#include "protocol/Capabilities.h"
#include "protocol/TransferMessages.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class NegotiatedStream {
public:
    struct Message {
        enum Kind {
            Word,      // a plain four-byte message, in `text`
            Greeting,  // "helo ... Ready", in `text`
            Answer,    // "will ...", in `capabilities`
            Transfer,  // "tail ...", in `transfer`
            Data,      // "data"/"defl": the raw log bytes in bytes(), starting at file offset `offset`
            Done,      // "done <end>", `offset` = end
            Broken     // not a message: nothing further is read
        };
        Kind kind = Broken;
        QByteArray text;  // Word and Greeting; Data: the inflated body of a "defl" message
        QByteArrayView body;  // Data: the body of a "data" message where it arrived (see bytes())
        bool inflated = false;
        qint64 offset = 0;
        qsizetype wireBody = 0;  // body bytes on the wire (what the credit counts)
        protocol::Capabilities capabilities;
        protocol::TransferHeader transfer;

        // The message's bytes (Data: the raw log bytes). A plain body is read where it arrived, without
        // a copy: valid until the stream's next append() or clear().
        QByteArrayView bytes() const { return kind == Data && !inflated ? body : QByteArrayView(text); }
    };


    void append(QByteArrayView data);
    // The next message, or nothing until more bytes arrive. After Broken, always Broken.
    std::optional<Message> next();

    void clear() { *this = NegotiatedStream(); }
    bool broken() const { return m_broken; }
    // The largest body and raw length a data message may announce from now on (at most
    // protocol::kMaxDataBody): a reader sets what is left of its transfer, so a message that could not
    // fit breaks the stream at its header, before its body is waited for.
    void setBodyLimit(qsizetype limit) { m_bodyLimit = qMin(limit, protocol::kMaxDataBody); }
    // The stream broke at a data message over the body limit.
    bool overLimit() const { return m_overLimit; }
    qsizetype pending() const { return m_buffer.size() - m_pos; }
    // The bytes not given out yet (after Broken: from the start of what could not be read), for a
    // reader that hands the rest of the stream to another parser.
    QByteArray pendingBytes() const { return m_buffer.mid(m_pos); }

private:
    std::optional<Message> line(qsizetype limit, qsizetype* lineEnd);
    std::optional<Message> dataMessage(bool deflated);
    Message breakStream();

    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_broken = false;
    bool m_overLimit = false;
    qsizetype m_bodyLimit = protocol::kMaxDataBody;
};
