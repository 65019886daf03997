#include "client/connection/ClientConnection.h"

#include "client/connection/SshTunnel.h"

#include "protocol/Protocol.h"
#include "protocol/TransferMessages.h"
#include "socket/SocketError.h"

#include <QHostAddress>

ClientConnection::ClientConnection()
{
    m_socket.onConnect = [this] { socketConnected(); };
    m_socket.onCloseSck = [this] { socketClosed(); };
    m_socket.onDataArrival = [this](int bytesTotal) { socketDataArrived(bytesTotal); };
    m_socket.onError = [this](int16_t Number, const QString& Description, int, const QString&, const QString&, int,
                           bool&) { socketFailed(Number, Description); };
    QObject::connect(&m_presenceTimer, &QTimer::timeout, [this] {
        if (m_state.connected && m_state.greeted && !m_state.transferring)
            send(protocol::kNextChunk);
    });
    m_stallTimer.setSingleShot(true);
    QObject::connect(&m_stallTimer, &QTimer::timeout, [this] { stallTimer_Timer(); });
}

ClientConnection::~ClientConnection()
{
    // No socket event may reach a half-destroyed object; the socket closes itself.
    m_socket.onConnect = nullptr;
    m_socket.onCloseSck = nullptr;
    m_socket.onDataArrival = nullptr;
    m_socket.onError = nullptr;
    if (m_tunnel) {
        m_tunnel->onReady = nullptr;
        m_tunnel->onFailed = nullptr;
    }
}

std::optional<std::pair<QString, int>> ClientConnection::parseHostField(const QString& hostField)
{
    // "host", "host:port", an IPv6 address alone ("::1") or in brackets with or without a port
    // ("[::1]", "[::1]:6000").
    const QString field = hostField.trimmed();
    QString host = field;
    QString portText;
    bool hasPort = false;
    if (field.startsWith(QLatin1Char('['))) {
        const qsizetype close = field.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = field.mid(1, close - 1);
        const QString rest = field.mid(close + 1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol ||
            (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))))
            return std::nullopt;
        hasPort = !rest.isEmpty();
        portText = rest.mid(1);
    } else if (field.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        host = field.left(colon);
        portText = field.mid(colon + 1);
        hasPort = true;
    } else if (field.contains(QLatin1Char(':')) &&
               QHostAddress(field).protocol() != QAbstractSocket::IPv6Protocol) {
        return std::nullopt;
    }
    int port = kDefaultPort;
    if (hasPort) {
        bool digitsOnly = !portText.isEmpty() && portText.size() <= 5;
        for (const QChar c : portText)
            digitsOnly = digitsOnly && c >= '0' && c <= '9';
        if (!digitsOnly)
            return std::nullopt;
        port = portText.toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
    }
    if (host.isEmpty() || host.contains(' '))
        return std::nullopt;
    return std::make_pair(host, port);
}

void ClientConnection::setNegotiation(bool enabled, Compression compression)
{
    m_negotiate = enabled;
    m_compression = compression;
}

void ClientConnection::setKeepLog(bool keep)
{
    m_state.keepLog = keep;
    m_state.copy = TailCopy(keep);
}

bool ClientConnection::compressionWanted() const
{
    if (m_compression != Compression::Auto)
        return m_compression == Compression::On;
    // Compressing costs more than it saves on this machine's own loopback.
    const QHostAddress address(m_host);
    return !(m_host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || address.isLoopback());
}

bool ClientConnection::isConnecting() const
{
    const int state = m_socket.State();
    const bool tunnelOpening = m_tunnel && m_tunnel->isRunning() && !m_tunnel->isReady();
    return tunnelOpening || state == sckResolvingHost || state == sckHostResolved || state == sckConnecting;
}

void ClientConnection::connect(const QString& hostField)
{
    if (m_state.connected || isConnecting())
        return;  // one attempt at a time; the running one goes on
    m_fault.reset();
    if (SshTunnel::isSshAddress(hostField)) {
        connectThroughSsh(hostField);
        return;
    }
    const auto target = parseHostField(hostField);
    if (!target) {
        AddLog(QStringLiteral("Dirección no válida: %1").arg(hostField.trimmed()));
        return;
    }
    stopTunnel();
    m_host = target->first;
    connectSocket(target->first, target->second);
}

void ClientConnection::connectThroughSsh(const QString& address)
{
    QString why;
    std::optional<SshTunnel::Target> target = SshTunnel::parse(address, why);
    if (!target) {
        AddLog(QStringLiteral("Dirección no válida: %1 (%2)").arg(address.trimmed(), why));
        return;
    }
    target->servicePort = m_sshServicePort;
    m_host = target->host;  // the link that counts is the one to the ssh host
    if (!m_tunnel)
        m_tunnel = std::make_unique<SshTunnel>();
    m_tunnel->onReady = [this](int fd) {
        AddLog(QStringLiteral("Túnel ssh abierto"));
        connectSocket(QString(), 0, fd);
    };
    m_tunnel->onFailed = [this](const QString& message) { sshFailed(message); };
    AddLog(QStringLiteral("Abriendo túnel ssh a %1...").arg(target->host));
    m_tunnel->start(*target);
}

void ClientConnection::sshFailed(const QString& message)
{
    try {
        m_socket.CloseSck();
    } catch (const SocketError&) {
    }
    endConnection();
    AddLog(QStringLiteral("ssh: %1").arg(message));
    if (onSshFailed)
        onSshFailed(message);
    setConnected(false);
}

void ClientConnection::takeSshNote(bool closedBySsh)
{
    // ssh may have ended already (it ends with the connection it carries); its words are still there.
    m_sshNote = m_tunnel ? m_tunnel->takeMessage(closedBySsh ? 1000 : 0) : QString();
    if (!m_sshNote.isEmpty())
        AddLog(QStringLiteral("ssh: %1").arg(m_sshNote));
}

void ClientConnection::stopTunnel()
{
    if (m_tunnel)
        m_tunnel->stop();
}

void ClientConnection::connectSocket(const QString& host, int port, int sshFd)
{
    try {
        // A socket left in its error state from an earlier failure would refuse the attempt.
        m_socket.CloseSck();
        m_state.framer.clear();
        m_turnedAway = false;
        m_sshNote.clear();
        if (sshFd >= 0)
            m_socket.AdoptConnected(sshFd, m_host);  // ssh's own standard input and output
        else
            m_socket.Connect(host, port);
    } catch (const SocketError& e) {
        try {
            m_socket.CloseSck();
        } catch (const SocketError&) {
        }
        reportError(e.number(), e.description());
    }
}

void ClientConnection::disconnect()
{
    if (m_state.connected) {
        send(protocol::kExit);
        m_exitSent = true;
        watchProgress(true);
        return;
    }
    if (isConnecting())
        closeNow();
}

void ClientConnection::closeNow()
{
    try {
        m_socket.CloseSck();
    } catch (const SocketError&) {
    }
    stopTunnel();
    endConnection();
    setConnected(false);
}

void ClientConnection::sendConfiguration(const QString& numbText, const QString& logPath)
{
    // Another file or tail length: the next fetch starts a new copy. The same ones (after a
    // reconnection) keep it, and the service checks that the file is still the same. Transfers of the
    // old configuration that may still come (one in progress, or the follow stream's until the
    // service has the new one) are dropped until the answer.
    const bool changed = numbText != m_copyFields.numbText || logPath != m_copyFields.logPath;
    using connection::Action;
    const Action action = connection::actionFor(
        m_state.tableState(), changed ? connection::Input::ConfigureChanged : connection::Input::ConfigureSame);
    if (action == Action::StartDrop && m_state.level == ConnectionState::Level::Negotiated) {
        m_state.discarding = true;
        m_state.discardAnswered = false;
        m_state.discardHeaderSeen = m_state.copy.inTransfer();
        m_state.streaming = false;
    } else if (action == Action::StartDrop || action == Action::ResetCopy) {
        m_state.copy.reset();
    }
    m_copyFields = m_state.lastFields = Fields{numbText, logPath};
    QByteArray message;
    if (m_state.level == ConnectionState::Level::Unknown && m_state.connected) {
        // Rides with the configuration, so asking costs no round trip; a plain service takes both
        // for a configuration.
        m_state.credit = CreditGrant();
        message = protocol::announcement({true, m_state.credit.window(), compressionWanted(), true, true});
        m_state.level = ConnectionState::Level::Asked;
    }
    message += protocol::kConfigure;
    message += " ";
    message += protocol::kKeyTailLength;
    message += "=" + numbText.toUtf8() + ";";
    message += protocol::kKeyLogPath;
    message += "=" + logPath.toUtf8() + ";";
    m_state.bounds.configurationSent(ServiceBounds::tailOf(numbText));
    send(message);
    watchProgress(false);
}

void ClientConnection::requestLog()
{
    if (!m_state.connected)
        return;
    // Never a fetch at the wrong level or for the wrong tail: before any configuration was sent (it
    // goes out with the greeting's answer), until the service has answered the announcement, during a
    // transfer and while the old configuration's transfers are dropped, the fetch waits (several
    // requests become one). While the follow stream runs it brings every change already; a fetch
    // would cross its next transfer.
    switch (connection::actionFor(m_state.tableState(), connection::Input::AskLog)) {
    case connection::Action::Fetch:
        break;
    case connection::Action::Hold:
        m_state.requestPending = true;
        return;
    default:
        return;
    }
    // A new transfer starts from nothing, whatever a broken one left.
    beginTransferBounds();
    m_state.transferring = true;
    m_state.chunkSeen = false;
    m_state.received = 0;
    if (m_state.level == ConnectionState::Level::Negotiated)
        send(protocol::fetchMessage(m_state.copy.nextFetch(m_state.granted.since, m_state.granted.follow)));
    else
        send(protocol::kSendLog);
    watchProgress(true);
    if (onTransferProgress)
        onTransferProgress(0);
}

void ClientConnection::beginTransferBounds()
{
    m_state.plainText.clear();
    m_state.bounds.beginTransfer();
    // The chunk that crosses the limit is appended before the check finds it: room for it too.
    m_state.plainText.reserve(ServiceBounds::textLimit(m_state.bounds.transferTail()) + protocol::kChunkSize
                        + protocol::kLineBreakMarkerLength);
    // A kept log holds its lines' structures beside the text: their number follows the tail too.
    const qint64 lines = m_state.keepLog ? ServiceBounds::lineLimit(m_state.bounds.transferTail()) : 0;
    m_state.plainText.setLineLimit(lines);
    m_state.copy.setLineLimit(lines);
    m_bestMark = -1;
}

void ClientConnection::receive(QByteArrayView bytes)
{
    takeIn(bytes);
    handleReceived();
}

void ClientConnection::assumeAskedTail(qint64 tail)
{
    m_state.bounds.configurationSent(tail);
    m_state.bounds.configurationAnswered(true);
}

void ClientConnection::takeIn(QByteArrayView bytes)
{
    m_state.heard = m_state.heard || !bytes.isEmpty();
    if (m_state.level == ConnectionState::Level::Plain)
        m_state.framer.append(bytes);
    else
        m_state.stream.append(bytes);
}

void ClientConnection::handleReceived()
{
    const int answersBefore = m_state.answers;
    if (m_state.level == ConnectionState::Level::Plain)
        m_messages.handlePlain();
    else
        m_messages.handleNegotiatedStream();
    if (!m_state.connected)
        return;
    // The client answers what the service sends; a service that makes it answer without reading
    // would grow the client's send queue for ever.
    if (m_socket.BytesNotSent() > ServiceBounds::kMostUnsent) {
        protocolFault(ServiceFault{ServiceFault::Kind::NotReading});
        return;
    }
    watchProgress(m_state.answers != answersBefore);
}

// Something is due from the service: the greeting, a configuration's answer, a transfer, "disc".
bool ClientConnection::awaiting() const
{
    return m_state.connected && (!m_state.greeted || m_state.bounds.answersDue() > 0 || m_state.transferring || m_exitSent);
}

// How far the transfer in progress has come: its bytes, and those of a message still on its way (so
// a slow link that brings a chunk in pieces makes progress, while a stream of other words does not).
qint64 ClientConnection::progressMark() const
{
    const qint64 transferred = m_state.level == ConnectionState::Level::Negotiated ? m_state.received : m_state.plainText.encodedSize();
    return transferred + m_state.framer.pending() + m_state.stream.pending();
}

// Starts the time limit when something becomes due, again on progress, and stops it when nothing is.
void ClientConnection::watchProgress(bool progressed)
{
    if (!awaiting()) {
        m_stallTimer.stop();
        return;
    }
    if (m_state.transferring) {
        const qint64 mark = progressMark();
        if (mark > m_bestMark) {
            m_bestMark = mark;
            progressed = true;
        }
    }
    if (progressed || !m_stallTimer.isActive())
        m_stallTimer.start(m_stallMs);
}

void ClientConnection::stallTimer_Timer()
{
    if (!awaiting())
        return;
    if (m_exitSent && !m_state.transferring) {
        // Leaving anyway: the service only failed to say goodbye.
        AddLog(QStringLiteral("El servicio no contestó a la despedida"));
        closeNow();
        return;
    }
    protocolFault(ServiceFault{ServiceFault::Kind::Stalled, (m_stallMs + 999) / 1000});
}

void ClientConnection::greetingArrived()
{
    m_presenceTimer.start(m_presenceMs);
}

void ClientConnection::goodbyeArrived()
{
    try {
        m_socket.CloseSck();
    } catch (const SocketError&) {
    }
    socketClosed();
}

bool ClientConnection::socketOpen() const
{
    return m_socket.State() == sckConnected;
}

void ClientConnection::handleMessage(QByteArrayView message)
{
    if (const std::optional<ServiceMessageFramer::Frame> frame = ServiceMessageFramer::wholeMessage(message))
        m_messages.handleFrame(*frame);
}

void ClientConnection::socketConnected()
{
    m_state.framer.clear();
    m_state.stream.clear();
    m_state.bounds.reset();
    m_state.level = m_negotiate ? ConnectionState::Level::Unknown : ConnectionState::Level::Plain;
    m_state.granted = {};
    setConnected(true);
    send(protocol::kHello);
    watchProgress(true);
}

void ClientConnection::socketClosed()
{
    try {
        m_socket.CloseSck();
    } catch (const SocketError&) {
    }
    takeSshNote(true);
    turnedAway();
    stopTunnel();
    endConnection();
    setConnected(false);
}

bool ClientConnection::turnedAway()
{
    // A service at its limit, or one that does not accept this address, closes a new connection at
    // once; a bare "closed" or "reset" would not tell the user why.
    if (!m_state.connected || m_state.heard)
        return false;
    m_turnedAway = true;
    AddLog(kTurnedAwayText);
    return true;
}

void ClientConnection::socketDataArrived(int)
{
    if (m_socket.State() != sckConnected)
        return;
    // The bytes go from the socket's buffer straight into the reader's (one copy), and leave the
    // socket's before any of them is handled: a handler may close the socket.
    try {
        const QByteArrayView data = m_socket.ReceivedBytes();
        takeIn(data);
        m_socket.DiscardReceived(data.size());
    } catch (const SocketError&) {
        return;
    }
    handleReceived();
}

void ClientConnection::protocolFault(ServiceFault fault)
{
    // Nothing of the broken transfer is handed on; the log shown before stays.
    m_fault = fault;
    AddLog(QStringLiteral("Error de protocolo: %1").arg(fault.text()));
    try {
        m_socket.CloseSck();
    } catch (const SocketError&) {
    }
    takeSshNote();
    stopTunnel();
    endConnection();
    setConnected(false);
}

void ClientConnection::socketFailed(int16_t Number, const QString& Description)
{
    try {
        m_socket.CloseSck();
    } catch (const SocketError&) {
    }
    takeSshNote();
    const bool away = turnedAway();
    stopTunnel();
    endConnection();
    if (!away)
        reportError(int(uint16_t(Number)), Description);
    setConnected(false);
}

void ClientConnection::reportError(int number, const QString& description)
{
    AddLog(QStringLiteral("Error de conexión %1: %2").arg(number).arg(description));
    if (onSocketError)
        onSocketError(number, description);
}

void ClientConnection::endConnection()
{
    m_presenceTimer.stop();
    m_stallTimer.stop();
    m_exitSent = false;
    m_bestMark = -1;
    m_state.greeted = false;
    m_state.heard = false;
    m_state.framer.clear();
    m_state.stream.clear();
    m_state.level = ConnectionState::Level::Unknown;
    m_state.granted = {};
    if (m_state.copy.inTransfer())
        m_state.copy.reset();
    m_state.plainText.clear();
    m_state.transferring = false;
    m_state.chunkSeen = false;
    m_state.requestPending = false;
    m_state.discarding = false;
    m_state.discardHeaderSeen = false;
    m_state.discardAnswered = false;
    m_state.streaming = false;
}

void ClientConnection::setConnected(bool connected)
{
    if (m_state.connected == connected)
        return;
    m_state.connected = connected;
    if (onStateChange)
        onStateChange(connected);
}

void ClientConnection::send(const QByteArray& message)
{
    try {
        m_socket.SendData(message);
    } catch (const SocketError&) {
        // Not connected (any more): the close or error event tells the rest.
    }
}

void ClientConnection::AddLog(const QString& sText)
{
    if (onAddLog)
        onAddLog(sText);
}
