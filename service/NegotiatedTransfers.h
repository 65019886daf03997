// One connection's negotiated level: answers the client's announcement, keeps what was granted and the
// credit, and runs negotiated transfers, sending data messages while the credit lasts and the
// connection's unsent output is below kPumpMark (so neither a client that grants much nor one that
// does not read makes the service buffer without bound), and the session's budget for the turn lasts
// (so a tail that compresses to almost nothing is not read whole in one turn). Owned by the connection's handler, which
// passes the requests on and calls pump() when output has drained. Loop thread.
#pragma once

#include "base/UniqueFd.h"
#include "protocol/Capabilities.h"
#include "protocol/CreditWindow.h"
#include "protocol/TransferMessages.h"
#include "service/LogIdentity.h"
#include "service/TransferSender.h"
#include "service/TurnBudget.h"

#include <QByteArray>

#include <functional>
#include <optional>

class NegotiatedTransfers {
public:
    // Data messages wait while this much output is unsent.
    static constexpr qint64 kPumpMark = 512 * 1024;

    std::function<void(const QByteArray&)> send;
    std::function<qint64()> unsentBytes;
    std::function<void()> onTransferEnd;  // "done" went out
    // What pump may read, compress and send in this turn of the loop (none set: no limit), and what
    // it calls when it stopped for that with more to send (pump again in a later turn).
    TurnBudget* budget = nullptr;
    std::function<void()> onBudgetSpent;

    // A new connection: nothing granted.
    void reset();

    // "\can ...": answers with what is granted (also to a malformed line, given as nothing: then
    // nothing is granted).
    void announce(const std::optional<protocol::Capabilities>& asked);
    // "\crd <bytes>": more credit; a malformed (nothing) or absurd grant is ignored.
    void credit(const std::optional<qint64>& bytes);

    bool granted() const { return m_granted.window; }
    // The follow stream runs: after a transfer, the service sends what is appended on its own.
    bool following() const { return m_follow.active; }
    void stopFollowing() { m_follow = {}; }
    bool transferring() const { return m_sender.active(); }

    // A fetch as the service takes it: nothing unless the window was granted; a fetch since an
    // earlier transfer becomes a whole one when `since` was not granted.
    std::optional<protocol::FetchRequest> admitFetch(const std::optional<protocol::FetchRequest>& fetch) const;
    // Starts the transfer of the log open on `log` for `request`, the configured tail being the last
    // `tailLength` + 1 bytes. False when the log cannot be read (the handler answers "cfg!").
    bool startFetch(const protocol::FetchRequest& request, UniqueFd log, qint64 tailLength);
    void stopTransfer() { m_sender.stop(); }
    // Ends the transfer in progress with "done" where it got to (a reconfiguration, a new fetch).
    void interruptTransfer();

    // The follow stream's next transfer, for the log open on `log` (the configured tail being the last
    // `tailLength` + 1 bytes): what was appended since the last transfer's end when the file still
    // holds the bytes sent before it, the whole tail when it was replaced or cut; nothing when it did
    // not grow. False when the log cannot be read.
    bool followOn(UniqueFd log, qint64 tailLength);

    // Sends what the credit and the unsent output allow.
    void pump();

private:
    // Where the client's copy ends, as the follow stream knows it: the file, the end and the bytes
    // before it that were sent.
    struct Follow {
        bool active = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 end = 0;
        QByteArray last;
    };
    void transferEnded();
    void start(const protocol::TransferHeader& header, UniqueFd log, const LogIdentity& identity, QByteArray before);

    protocol::Capabilities m_granted;
    Follow m_follow;
    LogIdentity m_sending;  // the file of the transfer in progress
    CreditWindow m_credit;
    TransferSender m_sender;
};
