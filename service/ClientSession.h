// One client connection of the service: its socket, its configuration (log path and tail length),
// its transfer, its back-pressure, its change notices and its time limits. The owner (LogService) keeps
// the listener, the shared watches and the sessions, hands each session the changes of its log and
// removes it after onEnded. Loop thread.
#pragma once

#include "protocol/ClientRequestReader.h"
#include "service/ChangeNotice.h"
#include "service/NegotiatedTransfers.h"
#include "service/PathPolicy.h"
#include "service/SessionRules.h"
#include "service/SessionTimings.h"
#include "service/TailTransfer.h"
#include "service/TurnBudget.h"
#include "socket/CSocketMaster.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class ClientSession {
public:
    static constexpr int kCloseGraceMs = 5000;  // time "disc" gets to leave before the close
    static constexpr int kNoticeDelayMs = 500;  // a change seen during a transfer, announced after it
    static constexpr int kKeepAliveIdleSeconds = 60;
    static constexpr int kKeepAliveIntervalSeconds = 10;
    static constexpr int kKeepAliveProbes = 5;
    static constexpr int kUserTimeoutMs = 120000;
    // Above this much unsent output no further request of the client is taken; below the low mark
    // requests are taken again.
    static constexpr qint64 kHighWaterBytes = 1024 * 1024;
    static constexpr qint64 kLowWaterBytes = 256 * 1024;

    // What a client reads: the last configuration received, and the folder watched for it (the one
    // of the last accepted configuration: a refused one leaves the watch as it was).
    struct Configuration {
        qint32 numb = 0;
        bool numbValid = false;
        // As received, lower-cased, and where it lies; both empty for a path outside the allowed
        // folders, which is never kept nor looked at again.
        QByteArray logp;
        std::optional<PathPolicy::Location> location;
        QString watchDirectory;
    };

    // `start` is the configuration a new connection begins with (the last one any client had
    // accepted), `startState` the state of its log now.
    ClientSession(const PathPolicy& policy, const SessionTimings& timings, Configuration start,
                  std::optional<LogFileState> startState);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Takes the connection the listener offers; false when it could not (it is then closed).
    bool accept(int requestID);

    // Connected and not ended.
    bool isOpen() const;
    bool hasEnded() const { return m_ended; }
    QString peerAddress() const { return m_peerAddress; }
    int peerPort() const { return m_peerPort; }
    const Configuration& configuration() const { return m_config; }
    // Answers the system has not taken yet.
    qint64 unsentBytes() const;
    // Serving its client: a configuration was accepted or a transfer started. Before that the
    // connection is still starting (it has the configuration time limit to get there).
    bool working() const { return m_working; }
    // Milliseconds since the client's last whole request, or since it last took bytes of an answer
    // (bytes that form no request, such as blanks, do not count).
    qint64 idleMs() const { return m_lastActive.elapsed(); }

    // Takes in what the system holds for this connection now (a close the loop has not reported).
    void takeInPending();
    // A change check of the session's log found it in `now`.
    void logChanged(const std::optional<LogFileState>& now);
    // Closes the connection (the owner's stop, a limit); `why` goes to the journal when not empty.
    void end(const char* why = nullptr);

    // The connection is over; the owner removes the session from the loop (never inside this call).
    std::function<void(ClientSession&)> onEnded;
    // A configuration was accepted ("cfgk" sent); `previousDirectory` is the folder watched before.
    std::function<void(ClientSession&, const QString& previousDirectory)> onConfigurationAccepted;
    // Asked once, before a starting connection first serves its client (answers "cfgk", starts a
    // transfer): false when there is no slot for it, and the session then ends without the answer.
    std::function<bool(ClientSession&)> onStartsWorking;

private:
    void socketDataArrived(int bytesTotal);
    void socketClosed();
    void socketFailed(int16_t Number, const QString& Description);
    void socketSendComplete();
    void socketSendProgress(int bytesSent, int bytesRemaining);

    void takeRequests();
    session::State state() const;
    session::Input inputOf(const protocol::ClientRequest& request) const;
    void dispatch(const protocol::ClientRequest& request);
    void configure(const protocol::ClientRequest& request);
    void startTransfer();
    void startNegotiatedFetch(const std::optional<protocol::FetchRequest>& fetch);
    void sendNextChunk();
    void sendNoticeIfDue();
    void followOn();
    void clientActive();
    bool startWorking();
    bool readSinceActive();
    void limitReached(const char* why, int ms);
    UniqueFd openConfiguredLog() const;
    ChangeNotice::Connection connectionState() const;
    void send(const QByteArray& message);

    const PathPolicy& m_policy;
    SessionTimings m_timings;
    Configuration m_config;
    ChangeNotice m_notice;
    protocol::ClientRequestReader m_framer;
    TailTransfer m_transfer;
    NegotiatedTransfers m_negotiated;  // the negotiated level, once the client asked for it
    QString m_peerAddress;
    int m_peerPort = 0;
    qint64 m_queuedWhenActive = -1;  // the system's unacknowledged bytes at the last sign of life
    bool m_closing = false;  // "exit" answered: close once "disc" has left
    bool m_answered = false;  // a configuration was answered or a transfer served: notices may go out
    bool m_ended = false;
    bool m_working = false;
    QElapsedTimer m_lastActive;  // since the last sign of life

    QTimer m_greetingTimer;       // until the first message
    QTimer m_configurationTimer;  // until a configuration is accepted or a transfer starts
    QTimer m_idleTimer;           // restarted by every sign of life
    QTimer m_stallTimer;          // runs while requests are held back and nothing is read
    QTimer m_noticeTimer;
    QTimer m_closeTimer;
    TurnBudget m_budget;   // this turn's work: renewed by each event that starts some
    QTimer m_resumeTimer;  // takes requests again once the client has read enough, or in the next turn
    QTimer m_pumpTimer;    // sends further data messages once output has drained, or in the next turn
    QTimer m_followTimer;  // the follow stream's next transfer, after the one in progress
    bool m_followDue = false;  // the log changed during a transfer of the follow stream
    CSocketMaster m_socket;
};
