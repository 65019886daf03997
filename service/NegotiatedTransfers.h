// One connection's negotiated level: answers the client's announcement, keeps what was granted and the
// credit, and runs negotiated transfers, sending data messages while the credit lasts and the
// connection's unsent output is below kPumpMark (so neither a client that grants much nor one that
// does not read makes the service buffer without bound). Owned by the connection's handler, which
// passes the requests on and calls pump() when output has drained. Loop thread.
#pragma once

#include "base/UniqueFd.h"
#include "protocol/Capabilities.h"
#include "protocol/CreditWindow.h"
#include "service/TransferSender.h"

#include <QByteArray>

#include <functional>

class NegotiatedTransfers {
public:
    // Data messages wait while this much output is unsent.
    static constexpr qint64 kPumpMark = 512 * 1024;

    std::function<void(const QByteArray&)> send;
    std::function<qint64()> unsentBytes;
    std::function<void()> onTransferEnd;  // "done" went out

    // A new connection: nothing granted.
    void reset();

    // "\can ...": answers with what is granted (also to a malformed line: then nothing).
    void announce(const QByteArray& line);
    // "\crd <bytes>": more credit; a malformed or absurd grant is ignored.
    void credit(const QByteArray& line);

    bool granted() const { return m_granted.window; }
    bool transferring() const { return m_sender.active(); }

    // "\get ...": parses the request; nothing when it is not one (the handler ignores it).
    std::optional<protocol::FetchRequest> parseFetch(const QByteArray& line) const;
    // Starts the transfer of the log open on `log` for `request`, the configured tail being the last
    // `tailLength` + 1 bytes. False when the log cannot be read (the handler answers "cfg!").
    bool startFetch(const protocol::FetchRequest& request, UniqueFd log, qint64 tailLength);
    void stopTransfer() { m_sender.stop(); }

    // Sends what the credit and the unsent output allow.
    void pump();

private:
    protocol::Capabilities m_granted;
    CreditWindow m_credit;
    TransferSender m_sender;
};
