#include "client/connection/ClientConnection.h"

#include "client/connection/SshTunnel.h"

#include "protocol/Protocol.h"
#include "socket/SocketError.h"

#include <QHostAddress>
#include <QStringDecoder>

namespace {

// Bytes from the service shown to a person: UTF-8, or Latin-1 where they are not valid UTF-8.
QString displayText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace

ClientConnection::ClientConnection()
{
    wsock.onConnect = [this] { wsock_Connect(); };
    wsock.onCloseSck = [this] { wsock_CloseSck(); };
    wsock.onDataArrival = [this](int bytesTotal) { wsock_DataArrival(bytesTotal); };
    wsock.onError = [this](int16_t Number, const QString& Description, int, const QString&, const QString&, int,
                           bool&) { wsock_Error(Number, Description); };
    QObject::connect(&m_presenceTimer, &QTimer::timeout, [this] {
        if (m_connected && m_greeted && !m_transferring)
            send(protocol::kNextChunk);
    });
}

ClientConnection::~ClientConnection()
{
    // No socket event may reach a half-destroyed object; the socket closes itself.
    wsock.onConnect = nullptr;
    wsock.onCloseSck = nullptr;
    wsock.onDataArrival = nullptr;
    wsock.onError = nullptr;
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

bool ClientConnection::isConnecting() const
{
    const int state = wsock.State();
    const bool tunnelOpening = m_tunnel && m_tunnel->isRunning() && !m_tunnel->isReady();
    return tunnelOpening || state == sckResolvingHost || state == sckHostResolved || state == sckConnecting;
}

void ClientConnection::connect(const QString& hostField)
{
    if (m_connected || isConnecting())
        return;  // one attempt at a time; the running one goes on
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
    if (!m_tunnel)
        m_tunnel = std::make_unique<SshTunnel>();
    m_tunnel->onReady = [this](int localPort) {
        AddLog(QStringLiteral("Túnel ssh abierto"));
        connectSocket(QStringLiteral("127.0.0.1"), localPort);
    };
    m_tunnel->onFailed = [this](const QString& message) { sshFailed(message); };
    AddLog(QStringLiteral("Abriendo túnel ssh a %1...").arg(target->host));
    m_tunnel->start(*target);
}

void ClientConnection::sshFailed(const QString& message)
{
    try {
        wsock.CloseSck();
    } catch (const SocketError&) {
    }
    endConnection();
    AddLog(QStringLiteral("ssh: %1").arg(message));
    if (onSshFailed)
        onSshFailed(message);
    setConnected(false);
}

void ClientConnection::stopTunnel()
{
    if (m_tunnel)
        m_tunnel->stop();
}

void ClientConnection::connectSocket(const QString& host, int port)
{
    try {
        // A socket left in its error state from an earlier failure would refuse the attempt.
        wsock.CloseSck();
        m_framer.clear();
        m_turnedAway = false;
        wsock.Connect(host, port);
    } catch (const SocketError& e) {
        try {
            wsock.CloseSck();
        } catch (const SocketError&) {
        }
        reportError(e.number(), e.description());
    }
}

void ClientConnection::disconnect()
{
    if (m_connected) {
        send(protocol::kExit);
        return;
    }
    if (isConnecting())
        closeNow();
}

void ClientConnection::closeNow()
{
    try {
        wsock.CloseSck();
    } catch (const SocketError&) {
    }
    stopTunnel();
    endConnection();
    setConnected(false);
}

void ClientConnection::sendConfiguration(const QString& numbText, const QString& logPath)
{
    m_lastFields = Fields{numbText, logPath};
    QByteArray message(protocol::kConfigure);
    message += " ";
    message += protocol::kKeyTailLength;
    message += "=" + numbText.toUtf8() + ";";
    message += protocol::kKeyLogPath;
    message += "=" + logPath.toUtf8() + ";";
    send(message);
}

void ClientConnection::requestLog()
{
    if (!m_connected)
        return;
    if (m_transferring) {
        m_requestPending = true;
        return;
    }
    // A new transfer starts from nothing, whatever a broken one left.
    sRecvBuffer = QByteArray();
    m_transferring = true;
    m_chunkSeen = false;
    send(protocol::kSendLog);
    if (onTransferProgress)
        onTransferProgress(0);
}

QByteArray ClientConnection::GetParam(const QByteArray& Data)
{
    return protocol::parameter(Data);
}

void ClientConnection::handleMessage(const QByteArray& Data)
{
    const QByteArray command = Data.left(4).toLower();
    if (command == protocol::kGreetingWord) {
        if (!m_greeted)
            m_presenceTimer.start(m_presenceMs);
        m_greeted = true;
        AddLog(displayText(GetParam(Data)));
        const Fields fields = currentFields ? currentFields() : m_lastFields;
        sendConfiguration(fields.numbText, fields.logPath);
    } else if (command == protocol::kConfigAccepted) {
        AddLog(QStringLiteral("Configuración correcta"));
        if (onConfigurationAccepted)
            onConfigurationAccepted();
        requestLog();
    } else if (command == protocol::kConfigRefused) {
        AddLog(QStringLiteral("Error en la configuración"));
        if (m_transferring && !m_chunkSeen) {
            // The answer to "\slg": the log is gone, no transfer follows.
            m_transferring = false;
            m_requestPending = false;
        }
        if (onConfigurationRefused)
            onConfigurationRefused();
    } else if (command == protocol::kLogData) {
        AddLog(QStringLiteral("Recibiendo paquetes..."));
        m_transferring = true;  // also when the service started it unasked
        m_chunkSeen = true;
        appendChunk(GetParam(Data));
        send(protocol::kNextChunk);
    } else if (command == protocol::kLogEnd) {
        completeLog();
    } else if (command == protocol::kDisconnect) {
        try {
            wsock.CloseSck();
        } catch (const SocketError&) {
        }
        wsock_CloseSck();
    } else if (command == protocol::kLogUpdated) {
        AddLog(QStringLiteral("Cambio del log..."));
        AddLog(QStringLiteral("Pidiendo actualización..."));
        requestLog();
    }
}

void ClientConnection::appendChunk(const QByteArray& bytes)
{
    sRecvBuffer += bytes;
    if (onTransferProgress)
        onTransferProgress(sRecvBuffer.size());
}

void ClientConnection::completeLog()
{
    AddLog(QStringLiteral("Recepción terminada"));
    // Decoded in place: the receive text becomes the snapshot and is empty afterwards.
    const LogSnapshotPtr log = LogSnapshot::fromReceived(std::move(sRecvBuffer));
    sRecvBuffer = QByteArray();
    m_transferring = false;
    m_chunkSeen = false;
    if (onLogComplete)
        onLogComplete(log);
    if (m_requestPending && m_connected) {
        m_requestPending = false;
        requestLog();
    }
}

void ClientConnection::wsock_Connect()
{
    m_framer.clear();
    setConnected(true);
    send(protocol::kHello);
}

void ClientConnection::wsock_CloseSck()
{
    try {
        wsock.CloseSck();
    } catch (const SocketError&) {
    }
    turnedAway();
    stopTunnel();
    endConnection();
    setConnected(false);
}

bool ClientConnection::turnedAway()
{
    // A service at its limit, or one that does not accept this address, closes a new connection at
    // once; a bare "closed" or "reset" would not tell the user why.
    if (!m_connected || m_heard)
        return false;
    m_turnedAway = true;
    AddLog(kTurnedAwayText);
    return true;
}

void ClientConnection::wsock_DataArrival(int)
{
    if (wsock.State() != sckConnected)
        return;
    QByteArray data;
    try {
        data = wsock.GetData();
    } catch (const SocketError&) {
        return;
    }
    m_heard = m_heard || !data.isEmpty();
    m_framer.append(data);
    while (wsock.State() == sckConnected) {
        std::optional<ServiceMessageFramer::Frame> frame = m_framer.next();
        if (!frame)
            break;
        if (frame->kind == ServiceMessageFramer::Frame::ChunkMore)
            appendChunk(frame->bytes);
        else
            handleMessage(frame->bytes);
    }
}

void ClientConnection::wsock_Error(int16_t Number, const QString& Description)
{
    try {
        wsock.CloseSck();
    } catch (const SocketError&) {
    }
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
    m_greeted = false;
    m_heard = false;
    m_framer.clear();
    sRecvBuffer = QByteArray();
    m_transferring = false;
    m_chunkSeen = false;
    m_requestPending = false;
}

void ClientConnection::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    if (onStateChange)
        onStateChange(connected);
}

void ClientConnection::send(const QByteArray& message)
{
    try {
        wsock.SendData(message);
    } catch (const SocketError&) {
        // Not connected (any more): the close or error event tells the rest.
    }
}

void ClientConnection::AddLog(const QString& sText)
{
    if (onAddLog)
        onAddLog(sText);
}
