// The messages of one negotiated transfer, produced one at a time as the session can send them: the
// "tail" line, data messages of at most kDataBlock raw bytes each (deflated when that was agreed and
// makes them smaller), and "done". Reading happens only when a message is asked for, so memory does
// not grow with the transfer. Owned by the service's session; loop thread.
#pragma once

#include "protocol/TransferMessages.h"
#include "service/RawTailReader.h"

#include <optional>

class TransferSender {
public:
    // `before`: the file's last bytes before header.from that the client holds (at most
    // kMaxSumLength), which the sender keeps on with the bytes it sends.
    void start(UniqueFd file, const protocol::TransferHeader& header, bool deflate, QByteArray before = {});
    void stop();
    // Stops the transfer where it got to: "done" with the offset reached once its header has gone
    // (nothing before that, as the client has seen nothing of it).
    std::optional<QByteArray> interrupt();

    bool active() const { return m_state != State::Idle; }
    // The next message is a data message (it waits for credit); the header and "done" do not.
    bool nextIsData() const { return m_state == State::Data && !m_reader.atEnd(); }

    // The next message; `*body` is set to the bytes of its body the credit counts (0 but for data).
    // Nothing once "done" has been handed out.
    std::optional<QByteArray> next(qint64* body);

    // Where the bytes sent so far end, and the last of them (at most kMaxSumLength).
    qint64 position() const { return m_reader.position(); }
    const QByteArray& lastBytes() const { return m_last; }

private:
    enum class State { Idle, Header, Data };
    State m_state = State::Idle;
    protocol::TransferHeader m_header;
    bool m_deflate = false;
    RawTailReader m_reader;
    QByteArray m_last;
};
