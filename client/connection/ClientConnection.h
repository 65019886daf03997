// The client's half of the protocol, without a window: owns the socket, greets, configures,
// fetches the log, fetches it again on every change notice, and tells its owner (the main window,
// hvtail, tests) through std::function events. It announces the negotiated level with its first
// configuration and uses it when the service grants it (a window of data messages with credit,
// compression, fetches of only what was appended); with a service that does not, it speaks the plain
// messages (chunks acknowledged one by one). Loop thread only.
#pragma once

#include "protocol/PlainTransferText.h"
#include "client/connection/ServiceBounds.h"
#include "protocol/ServiceMessageFramer.h"
#include "client/connection/ServiceMessageHandler.h"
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

// The events of what the service sends are ServiceEvents'; the messages are handled by a
// ServiceMessageHandler working on this connection's ConnectionState.
class ClientConnection final : public ServiceEvents, private ServiceMessageHandler::Link {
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
    void sendConfiguration(const QString& numbText, const QString& logPath) override;
    // "Pedir log ahora": "\slg". During a transfer the request waits for its end (several requests
    // become one fetch); a transfer is never restarted.
    void requestLog() override;

    // Bytes as one read of the socket brings them (what socketDataArrived does with each read): cut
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

    bool isConnected() const { return m_state.connected; }
    bool isConnecting() const;
    bool isTransferring() const { return m_state.transferring; }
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
    bool isNegotiated() const { return m_state.level == ConnectionState::Level::Negotiated; }
    const protocol::Capabilities& granted() const { return m_state.granted; }
    // The transfer in progress brings only what was appended since the last one.
    bool isIncremental() const { return m_state.transferring && m_state.copy.transferAdds(); }
    // During onLogComplete: how the new log relates to the one before (appended lines or a whole tail).
    const LogChange& lastChange() const { return m_state.lastChange; }
    // During onLogComplete of a negotiated transfer: the log's exact cut and counts as the file holds
    // them. Empty after a plain transfer, which brings the text alone (SummarizeTail estimates it).
    const std::optional<LogTailSummary>& lastTail() const { return m_state.lastTail; }
    // From onTransferBegin on, the negotiated transfer's header: FIRST above 0 means the tail began one
    // byte before the N asked for, so its first line is cut (or is the empty remnant of a line end).
    const protocol::TransferHeader& transferHeader() const { return m_state.copy.header(); }
    // Bytes of the transfer in progress received so far.
    qint64 receivedBytes() const { return m_state.plainText.encodedSize(); }
    const CSocketMaster& socket() const { return m_socket; }

    // Events (those of what the service sends are ServiceEvents'). Each may be left unset. A
    // handler may call any operation (closeNow included) but must not destroy this object.
    std::function<void(const QString& line)> onAddLog;  // one line for the event log pane
    std::function<void(bool connected)> onStateChange;  // the panel's connected / disconnected look
    // A socket error (refused, unknown host, reset, ...) with its number and description; the
    // connection is closed by then.
    std::function<void(int number, const QString& description)> onSocketError;
    // ssh could not open the forward, or ended: ssh's own message. The connection is closed by then.
    std::function<void(const QString& message)> onSshFailed;

private:
    void greetingArrived() override;
    void goodbyeArrived() override;
    bool socketOpen() const override;

    void socketConnected();
    void socketClosed();
    void socketDataArrived(int bytesTotal);
    void socketFailed(int16_t Number, const QString& Description);

    void AddLog(const QString& sText) override;
    void takeIn(QByteArrayView bytes);
    void handleReceived();
    void protocolFault(ServiceFault fault) override;
    bool awaiting() const;
    qint64 progressMark() const;
    void watchProgress(bool progressed);
    void stallTimer_Timer();
    void beginTransferBounds() override;
    bool compressionWanted() const;
    void send(const QByteArray& message) override;
    void setConnected(bool connected);
    void endConnection();
    void reportError(int number, const QString& description);
    bool turnedAway();
    void connectSocket(const QString& host, int port, int sshFd = -1);  // sshFd: taken over instead
    void connectThroughSsh(const QString& address);
    void sshFailed(const QString& message);
    void stopTunnel();
    void takeSshNote(bool closedBySsh = false);

    ConnectionState m_state;
    ServiceMessageHandler m_messages{m_state, *this, *this};
    Fields m_copyFields;  // the configuration the copy was fetched with
    bool m_turnedAway = false;
    QTimer m_presenceTimer;
    int m_presenceMs = kPresenceMs;

    // Why the last connection was given up, and the time limit while something is due from the service.
    std::optional<ServiceFault> m_fault;
    QTimer m_stallTimer;
    int m_stallMs = kStallMs;
    qint64 m_bestMark = -1;     // the most transfer bytes seen (received and on their way)
    bool m_exitSent = false;    // "exit" is waiting for "disc"

    bool m_negotiate = true;
    Compression m_compression = Compression::Auto;
    QString m_host;
    CSocketMaster m_socket;
    std::unique_ptr<SshTunnel> m_tunnel;  // while connected through ssh://
    int m_sshServicePort = protocol::kDefaultPort;
    QString m_sshNote;
};
