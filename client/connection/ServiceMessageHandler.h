// What the service sends, handled message by message at either level: the plain words and chunks,
// and the negotiated answer, transfers, data and their end. It holds what those messages change (the
// level, the transfer in progress, the bounds, the copy of the tail) and the events they raise;
// `ClientConnection` derives from it and supplies what belongs to the socket and to the requests.
// Loop thread only.
#pragma once

#include "protocol/PlainTransferText.h"
#include "client/connection/ServiceBounds.h"
#include "protocol/ServiceMessageFramer.h"
#include "client/connection/TailCopy.h"
#include "client/log/LogSnapshot.h"
#include "protocol/Capabilities.h"
#include "protocol/CreditGrant.h"
#include "protocol/NegotiatedStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

class ServiceMessageHandler {
public:
    // The two configuration fields as the panel shows them: the number as the up-down box's text,
    // the path as typed.
    struct Fields {
        QString numbText = QStringLiteral("2000");
        QString logPath = QStringLiteral("/var/log/apache2/access.log");
    };

    ServiceMessageHandler(const ServiceMessageHandler&) = delete;
    ServiceMessageHandler& operator=(const ServiceMessageHandler&) = delete;

    // Events of what the service sends. Each may be left unset. A handler may call any operation of
    // the connection (closeNow included) but must not destroy it.
    std::function<void(qint64 bytesReceived)> onTransferProgress;  // 0 when a transfer starts
    std::function<void(const LogSnapshotPtr& log)> onLogComplete;  // after "log." (or "done"), the new log
    // Negotiated transfers: one begins (whole tail or appended bytes), its text as it arrives (CR LF
    // line ends; LF without a kept log), and its end. Raised with and without a kept log.
    std::function<void(bool added)> onTransferBegin;
    std::function<void(QByteArrayView text)> onTransferText;
    std::function<void()> onTransferEnd;
    std::function<void()> onConfigurationAccepted;  // "cfgk"
    std::function<void()> onConfigurationRefused;  // "cfg!"
    // The fields for the configuration sent after the greeting (the panel's current texts).
    std::function<Fields()> currentFields;

    // From onTransferBegin on, the negotiated transfer's header: FIRST above 0 means the tail began one
    // byte before the N asked for, so its first line is cut (or is the empty remnant of a line end).
    const protocol::TransferHeader& transferHeader() const { return m_copy.header(); }

protected:
    ServiceMessageHandler() = default;
    ~ServiceMessageHandler() = default;

    // Every whole message the plain framer holds.
    void handlePlain();
    // Every whole message of the self-delimiting stream, until the level turns out plain.
    void handleNegotiatedStream();
    // One plain message by its kind. The frame's views live in the framer until it is fed or cleared.
    void handleFrame(const ServiceMessageFramer::Frame& frame);

    // What belongs to the connection.
    virtual void AddLog(const QString& sText) = 0;
    virtual void send(const QByteArray& message) = 0;
    virtual void protocolFault(ServiceFault fault) = 0;
    virtual void sendConfiguration(const QString& numbText, const QString& logPath) = 0;
    virtual void requestLog() = 0;
    virtual void beginTransferBounds() = 0;
    virtual void greetingArrived() = 0;  // the first greeting of this connection
    virtual void goodbyeArrived() = 0;   // "disc": the connection ends
    virtual bool socketOpen() const = 0;

    Fields m_lastFields;
    PlainTransferText m_plainText;  // the chunks of the plain transfer in progress, decoded as they come
    ServiceMessageFramer m_framer;
    bool m_connected = false;
    bool m_transferring = false;
    bool m_chunkSeen = false;  // a chunk of the current transfer has arrived
    bool m_requestPending = false;  // a fetch asked for during a transfer (or before the level is known)
    // A reconfiguration during a negotiated transfer (or while the follow stream runs): what the
    // service sends for the old configuration is dropped until the configuration's answer has come
    // and no dropped transfer is open (a service ends it with "done" before the answer; an older one
    // may finish it after).
    bool m_discarding = false;
    bool m_discardHeaderSeen = false;  // a dropped transfer is open ("tail" came, "done" not yet)
    bool m_discardAnswered = false;    // the configuration's answer came
    // The follow stream runs: the service sends every change on its own, so no fetch is needed until
    // a notice (the stream ended) or a configuration (which ends it).
    bool m_streaming = false;
    bool m_greeted = false;  // the greeting of this connection has arrived
    int m_answers = 0;       // answers that were due and arrived (the time limit starts again)
    // What the service may send.
    ServiceBounds m_bounds;

    // The negotiated level: Unknown until the first configuration, Asked until the service's answer
    // (or its plain "cfgk"/"cfg!") arrives.
    enum class Level { Unknown, Asked, Plain, Negotiated };
    Level m_level = Level::Unknown;
    bool m_keepLog = true;
    protocol::Capabilities m_granted;
    NegotiatedStream m_stream;
    CreditGrant m_credit;
    TailCopy m_copy;
    LogChange m_lastChange;
    std::optional<LogTailSummary> m_lastTail;
    qint64 m_received = 0;  // text bytes of the negotiated transfer in progress

private:
    void handleNegotiated(const NegotiatedStream::Message& message);
    void becomePlain();
    void appendChunk(QByteArrayView data);
    void completeLog();
    // One event-log line when the line limit dropped lines of the transfer just ended.
    void noteDroppedLines(qint64 dropped);
    void endDiscard();
    void discardAnswered();
};
