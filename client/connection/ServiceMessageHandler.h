// What the service sends, handled message by message at either level: the plain words and chunks,
// and the negotiated answer, transfers, data and their end. Each message is looked up in the client's
// table (ConnectionRules) by the connection's state, and the action found there is carried out on
// the state the connection owns (ConnectionState); what belongs to the socket and to the requests is
// asked of the connection through Link. Loop thread only.
#pragma once

#include "client/connection/ConnectionRules.h"
#include "client/connection/ServiceBounds.h"
#include "client/connection/TailCopy.h"
#include "client/log/LogSnapshot.h"
#include "protocol/Capabilities.h"
#include "protocol/CreditGrant.h"
#include "protocol/NegotiatedStream.h"
#include "protocol/PlainTransferText.h"
#include "protocol/ServiceMessageFramer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// The owner's events of what the service sends. Each may be left unset. A handler may call any
// operation of the connection (closeNow included) but must not destroy it.
struct ServiceEvents {
    // The two configuration fields as the panel shows them: the number as the up-down box's text,
    // the path as typed.
    struct Fields {
        QString numbText = QStringLiteral("2000");
        QString logPath = QStringLiteral("/var/log/apache2/access.log");
    };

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
};

// What one connection knows of the conversation: the level, what is in progress, the bounds and the
// copy of the tail. Owned by the connection; the handler works on it.
struct ConnectionState {
    // The negotiated level: Unknown until the first configuration, Asked until the service's answer
    // (or its plain "cfgk"/"cfg!") arrives.
    enum class Level { Unknown, Asked, Plain, Negotiated };

    ServiceEvents::Fields lastFields;
    PlainTransferText plainText;  // the chunks of the plain transfer in progress, decoded as they come
    ServiceMessageFramer framer;
    bool connected = false;
    bool transferring = false;
    bool chunkSeen = false;  // a chunk of the current transfer has arrived
    bool requestPending = false;  // a fetch asked for during a transfer (or before the level is known)
    // A reconfiguration during a negotiated transfer (or while the follow stream runs): what the
    // service sends for the old configuration is dropped until the configuration's answer has come
    // and no dropped transfer is open (a service ends it with "done" before the answer; an older one
    // may finish it after).
    bool discarding = false;
    bool discardHeaderSeen = false;  // a dropped transfer is open ("tail" came, "done" not yet)
    bool discardAnswered = false;    // the configuration's answer came
    // The follow stream runs: the service sends every change on its own, so no fetch is needed until
    // a notice (the stream ended) or a configuration's answer (the configuration ended it).
    bool streaming = false;
    bool greeted = false;  // the greeting of this connection has arrived
    bool heard = false;    // anything of the service has arrived on this connection
    int answers = 0;       // answers that were due and arrived (the time limit starts again)
    ServiceBounds bounds;  // what the service may send
    Level level = Level::Unknown;
    bool keepLog = true;
    protocol::Capabilities granted;
    NegotiatedStream stream;
    CreditGrant credit;
    TailCopy copy;
    LogChange lastChange;
    std::optional<LogTailSummary> lastTail;
    qint64 received = 0;  // text bytes of the negotiated transfer in progress

    // Where the conversation stands, as the table knows it.
    connection::State tableState() const;
};

class ServiceMessageHandler {
public:
    // What belongs to the connection.
    class Link {
    public:
        virtual void AddLog(const QString& sText) = 0;
        virtual void send(const QByteArray& message) = 0;
        virtual void protocolFault(ServiceFault fault) = 0;
        virtual void sendConfiguration(const QString& numbText, const QString& logPath) = 0;
        virtual void requestLog() = 0;
        virtual void beginTransferBounds() = 0;
        virtual void greetingArrived() = 0;  // the first greeting of this connection
        virtual void goodbyeArrived() = 0;   // "disc": the connection ends
        virtual bool socketOpen() const = 0;

    protected:
        ~Link() = default;
    };

    ServiceMessageHandler(ConnectionState& state, ServiceEvents& events, Link& link)
        : m_state(state), m_events(events), m_link(link)
    {
    }
    ServiceMessageHandler(const ServiceMessageHandler&) = delete;
    ServiceMessageHandler& operator=(const ServiceMessageHandler&) = delete;

    // Every whole message the plain framer holds.
    void handlePlain();
    // Every whole message of the self-delimiting stream, until the level turns out plain.
    void handleNegotiatedStream();
    // One plain message by its kind. The frame's views live in the framer until it is fed or cleared.
    void handleFrame(const ServiceMessageFramer::Frame& frame);

private:
    void handleNegotiated(const NegotiatedStream::Message& message);
    void becomePlain();
    void appendChunk(QByteArrayView data);
    void completeLog();
    // One event-log line when the line limit dropped lines of the transfer just ended.
    void noteDroppedLines(qint64 dropped);
    void endDiscard();
    void discardAnswered();
    void configurationAnswered(bool accepted);
    void beginTransfer(const protocol::TransferHeader& header);
    void addData(const NegotiatedStream::Message& message);
    void finishTransfer(qint64 end);

    ConnectionState& m_state;
    ServiceEvents& m_events;
    Link& m_link;
};
