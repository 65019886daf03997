// The client's half of the protocol, without a window: owns the socket `wsock`, greets, configures,
// fetches the log, fetches it again on every change notice, and tells its owner (the main window,
// hvtail, tests) through std::function events. It announces the negotiated level with its first
// configuration and uses it when the service grants it (a window of data messages with credit,
// compression, fetches of only what was appended); with a service that does not, it speaks the plain
// messages (chunks acknowledged one by one). Loop thread only.
#pragma once

#include "client/connection/PlainTransferText.h"
#include "client/connection/ServiceBounds.h"
#include "client/connection/ServiceMessageFramer.h"
#include "client/connection/TailCopy.h"
#include "client/log/LogSnapshot.h"
#include "protocol/Capabilities.h"
#include "protocol/CreditGrant.h"
#include "protocol/NegotiatedStream.h"
#include "protocol/Protocol.h"
#include "socket/CSocketMaster.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class SshTunnel;

class ClientConnection {
public:
    static constexpr int kDefaultPort = protocol::kDefaultPort;
    // While it waits for changes the client says "\sl!" this often (ignored outside a transfer), so
    // a service with an idle limit sees that it is there.
    static constexpr int kPresenceMs = 30000;
    // How long the client waits without progress for the greeting, the answer to a configuration, a
    // transfer's next bytes or "disc" before it gives up on the service.
    static constexpr int kStallMs = 30000;
    // Shown when the service closed a fresh connection before its greeting.
    static inline const QString kTurnedAwayText =
        QStringLiteral("El servicio está ocupado con otro cliente o no acepta esta dirección");

    // The two configuration fields as the panel shows them: the number as the up-down box's text,
    // the path as typed.
    struct Fields {
        QString numbText = QStringLiteral("2000");
        QString logPath = QStringLiteral("/var/log/apache2/access.log");
    };

    // When to ask for compressed transfers: Auto asks unless the service is on this machine.
    enum class Compression { Auto, On, Off };

    ClientConnection();
    ~ClientConnection();

    // What to announce from the next connection on: nothing at all (the plain level only), or the
    // window with compression as chosen. Default: negotiate, Auto.
    void setNegotiation(bool enabled, Compression compression = Compression::Auto);
    // Without a kept log (hvtail) a negotiated transfer is handed out as text while it arrives
    // (onTransferText, lines ended by LF) and no snapshot is built; plain transfers still end with
    // onLogComplete.
    void setKeepLog(bool keep);
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // "Conectar": `hostField` is "host" or "host:port" (default port 5998), or "ssh://[user@]host[:sshport]":
    // then the system's ssh client forwards a free local port to the service's port on that
    // machine's loopback (setSshServicePort) and the connection goes through it. A malformed field,
    // or a connection that cannot start, is one event-log line and no attempt. Ignored while
    // connecting or connected.
    void connect(const QString& hostField);
    // The service's port on the far side of an ssh:// address (default 5998).
    void setSshServicePort(int port) { m_sshServicePort = port; }
    // "Desconectar": sends "exit"; the socket closes when "disc" arrives or the peer closes. While
    // the connection is still being made, the attempt is dropped at once.
    void disconnect();
    // Closes at once without a word to the service (program end, a time limit for "disc").
    void closeNow();
    // "Actualizar": "\cfg numb=<numbText>;logp=<logPath>;". Also sent by itself after the greeting,
    // then with the fields `currentFields` gives (or the ones last sent).
    void sendConfiguration(const QString& numbText, const QString& logPath);
    // "Pedir log ahora": "\slg". During a transfer the request waits for its end (several requests
    // become one fetch); a transfer is never restarted.
    void requestLog();

    // Bytes as one read of the socket brings them (what wsock_DataArrival does with each read): cut
    // into the service's messages, each handled by its kind. Tests and benchmarks feed it directly.
    void receive(QByteArrayView bytes);
    // For bytes fed without a configuration sent: the tail they answer, as if asked and accepted
    // (a transfer beyond what the asked tail allows is refused as the service's fault).
    void assumeAskedTail(qint64 tail);
    // One whole plain message handled by its kind, whatever the level (tests hand messages over).
    void handleMessage(QByteArrayView message);
    // "host" or "host:port" -> host and port; nothing when the port is not a number from 1 to 65535
    // or the host is empty.
    static std::optional<std::pair<QString, int>> parseHostField(const QString& hostField);

    bool isConnected() const { return m_connected; }
    bool isConnecting() const;
    bool isTransferring() const { return m_transferring; }
    // The last connection was closed by the service before a word of it arrived: it serves others to
    // its limit, or does not accept this address. Cleared by the next connect.
    bool wasTurnedAway() const { return m_turnedAway; }
    // What ssh said when the connection through it ended (empty without ssh, or when it said nothing).
    const QString& sshNote() const { return m_sshNote; }
    // How often "\sl!" shows the service that the client is there (tests shorten it).
    void setPresenceInterval(int ms) { m_presenceMs = ms; }
    // The time limit without progress (kStallMs; tests shorten it).
    void setStallTimeout(int ms) { m_stallMs = ms; }
    // Why the client gave up on the service and closed the last connection: it sent more than it
    // could honestly send, something that is no message, or stopped making progress. Cleared by the
    // next connect. Nothing of the broken transfer reached onLogComplete.
    const std::optional<ServiceFault>& lastFault() const { return m_fault; }
    // The service granted the negotiated level on this connection.
    bool isNegotiated() const { return m_level == Level::Negotiated; }
    const protocol::Capabilities& granted() const { return m_granted; }
    // The transfer in progress brings only what was appended since the last one.
    bool isIncremental() const { return m_transferring && m_copy.transferAdds(); }
    // During onLogComplete: how the new log relates to the one before (appended lines or a whole tail).
    const LogChange& lastChange() const { return m_lastChange; }
    // During onLogComplete of a negotiated transfer: the log's exact cut and counts as the file holds
    // them. Empty after a plain transfer, which brings the text alone (SummarizeTail estimates it).
    const std::optional<LogTailSummary>& lastTail() const { return m_lastTail; }
    // Bytes of the transfer in progress received so far.
    qint64 receivedBytes() const { return sRecvBuffer.encodedSize(); }
    const CSocketMaster& socket() const { return wsock; }

    // Events. Each may be left unset. A handler may call any operation (closeNow included) but must
    // not destroy this object.
    std::function<void(const QString& line)> onAddLog;  // one line for the event log pane
    std::function<void(bool connected)> onStateChange;  // the panel's connected / disconnected look
    std::function<void(qint64 bytesReceived)> onTransferProgress;  // 0 when a transfer starts
    std::function<void(const LogSnapshotPtr& log)> onLogComplete;  // after "log." (or "done"), the new log
    // Negotiated transfers: one begins (whole tail or appended bytes), its text as it arrives (CR LF
    // line ends; LF without a kept log), and its end. Raised with and without a kept log.
    std::function<void(bool added)> onTransferBegin;
    std::function<void(QByteArrayView text)> onTransferText;
    std::function<void()> onTransferEnd;
    // A socket error (refused, unknown host, reset, ...) with its number and description; the
    // connection is closed by then.
    std::function<void(int number, const QString& description)> onSocketError;
    // ssh could not open the forward, or ended: ssh's own message. The connection is closed by then.
    std::function<void(const QString& message)> onSshFailed;
    std::function<void()> onConfigurationAccepted;  // "cfgk"
    std::function<void()> onConfigurationRefused;  // "cfg!"
    // The fields for the configuration sent after the greeting (the panel's current texts).
    std::function<Fields()> currentFields;

private:
    void wsock_Connect();
    void wsock_CloseSck();
    void wsock_DataArrival(int bytesTotal);
    void wsock_Error(int16_t Number, const QString& Description);

    void handleFrame(const ServiceMessageFramer::Frame& frame);
    void AddLog(const QString& sText);
    void takeIn(QByteArrayView bytes);
    void handleReceived();
    void handlePlain();
    void handleNegotiatedStream();
    void handleNegotiated(const NegotiatedStream::Message& message);
    void becomePlain();
    void protocolFault(ServiceFault fault);
    void checkData(std::optional<ServiceFault> fault);
    bool awaiting() const;
    qint64 progressMark() const;
    void watchProgress(bool progressed);
    void stallTimer_Timer();
    void beginTransferBounds();
    bool compressionWanted() const;
    void completeLog();
    void appendChunk(QByteArrayView data);
    void send(const QByteArray& message);
    void setConnected(bool connected);
    void endConnection();
    void reportError(int number, const QString& description);
    bool turnedAway();
    void connectSocket(const QString& host, int port);
    void connectThroughSsh(const QString& address);
    void sshFailed(const QString& message);
    void stopTunnel();
    void takeSshNote();

    Fields m_lastFields;
    Fields m_copyFields;  // the configuration m_copy was fetched with
    PlainTransferText sRecvBuffer;  // the chunks of the plain transfer in progress, decoded as they come
    ServiceMessageFramer m_framer;
    bool m_connected = false;
    bool m_transferring = false;
    bool m_chunkSeen = false;  // a chunk of the current transfer has arrived
    bool m_requestPending = false;  // a fetch asked for during a transfer
    bool m_greeted = false;  // the greeting of this connection has arrived
    bool m_heard = false;    // anything of the service has arrived on this connection
    bool m_turnedAway = false;
    QTimer m_presenceTimer;
    int m_presenceMs = kPresenceMs;

    // What the service may send, and the time limit while something is due from it.
    ServiceBounds m_bounds;
    std::optional<ServiceFault> m_fault;
    QTimer m_stallTimer;
    int m_stallMs = kStallMs;
    int m_answers = 0;          // answers that were due and arrived (the time limit starts again)
    qint64 m_bestMark = -1;     // the most transfer bytes seen (received and on their way)
    bool m_exitSent = false;    // "exit" is waiting for "disc"

    // The negotiated level: Unknown until the first configuration, Asked until the service's answer
    // (or its plain "cfgk"/"cfg!") arrives.
    enum class Level { Unknown, Asked, Plain, Negotiated };
    Level m_level = Level::Unknown;
    bool m_negotiate = true;
    Compression m_compression = Compression::Auto;
    bool m_keepLog = true;
    QString m_host;
    protocol::Capabilities m_granted;
    NegotiatedStream m_stream;
    CreditGrant m_credit;
    TailCopy m_copy;
    LogChange m_lastChange;
    std::optional<LogTailSummary> m_lastTail;
    qint64 m_received = 0;  // text bytes of the negotiated transfer in progress
    CSocketMaster wsock;
    std::unique_ptr<SshTunnel> m_tunnel;  // while connected through ssh://
    int m_sshServicePort = protocol::kDefaultPort;
    QString m_sshNote;
};
