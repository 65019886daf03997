#include "client/connection/ClientConnection.h"

#include "client/connection/SshTunnel.h"

#include "protocol/Protocol.h"
#include "protocol/TransferMessages.h"
#include "socket/SocketError.h"

#include <QHostAddress>
#include <QStringDecoder>

namespace {

// Bytes from the service shown to a person: UTF-8, or Latin-1 where they are not valid UTF-8.
QString displayText(QByteArrayView bytes)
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
    m_stallTimer.setSingleShot(true);
    QObject::connect(&m_stallTimer, &QTimer::timeout, [this] { stallTimer_Timer(); });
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

void ClientConnection::setNegotiation(bool enabled, Compression compression)
{
    m_negotiate = enabled;
    m_compression = compression;
}

void ClientConnection::setKeepLog(bool keep)
{
    m_keepLog = keep;
    m_copy = TailCopy(keep);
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
    const int state = wsock.State();
    const bool tunnelOpening = m_tunnel && m_tunnel->isRunning() && !m_tunnel->isReady();
    return tunnelOpening || state == sckResolvingHost || state == sckHostResolved || state == sckConnecting;
}

void ClientConnection::connect(const QString& hostField)
{
    if (m_connected || isConnecting())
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

void ClientConnection::takeSshNote()
{
    m_sshNote = m_tunnel && m_tunnel->isRunning() ? m_tunnel->takeMessage() : QString();
    if (!m_sshNote.isEmpty())
        AddLog(QStringLiteral("ssh: %1").arg(m_sshNote));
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
        m_sshNote.clear();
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
        wsock.CloseSck();
    } catch (const SocketError&) {
    }
    stopTunnel();
    endConnection();
    setConnected(false);
}

void ClientConnection::sendConfiguration(const QString& numbText, const QString& logPath)
{
    // Another file or tail length: the next fetch starts a new copy. The same ones (after a
    // reconnection) keep it, and the service checks that the file is still the same.
    if (numbText != m_copyFields.numbText || logPath != m_copyFields.logPath)
        m_copy.reset();
    m_copyFields = m_lastFields = Fields{numbText, logPath};
    QByteArray message;
    if (m_level == Level::Unknown && m_connected) {
        // Rides with the configuration, so asking costs no round trip; a plain service takes both
        // for a configuration.
        m_credit = CreditGrant();
        message = protocol::announcement({true, m_credit.window(), compressionWanted(), true});
        m_level = Level::Asked;
    }
    message += protocol::kConfigure;
    message += " ";
    message += protocol::kKeyTailLength;
    message += "=" + numbText.toUtf8() + ";";
    message += protocol::kKeyLogPath;
    message += "=" + logPath.toUtf8() + ";";
    m_bounds.configurationSent(ServiceBounds::tailOf(numbText));
    send(message);
    watchProgress(false);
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
    beginTransferBounds();
    m_transferring = true;
    m_chunkSeen = false;
    m_received = 0;
    if (m_level == Level::Negotiated)
        send(protocol::fetchMessage(m_copy.nextFetch(m_granted.since)));
    else
        send(protocol::kSendLog);
    watchProgress(true);
    if (onTransferProgress)
        onTransferProgress(0);
}

void ClientConnection::beginTransferBounds()
{
    sRecvBuffer.clear();
    m_bounds.beginTransfer();
    // The chunk that crosses the limit is appended before the check finds it: room for it too.
    sRecvBuffer.reserve(ServiceBounds::textLimit(m_bounds.transferTail()) + protocol::kChunkSize
                        + protocol::kLineBreakMarkerLength);
    m_bestMark = -1;
}

void ClientConnection::receive(QByteArrayView bytes)
{
    takeIn(bytes);
    handleReceived();
}

void ClientConnection::assumeAskedTail(qint64 tail)
{
    m_bounds.configurationSent(tail);
    m_bounds.configurationAnswered(true);
}

void ClientConnection::takeIn(QByteArrayView bytes)
{
    m_heard = m_heard || !bytes.isEmpty();
    if (m_level == Level::Plain)
        m_framer.append(bytes);
    else
        m_stream.append(bytes);
}

void ClientConnection::handleReceived()
{
    const int answersBefore = m_answers;
    if (m_level == Level::Plain)
        handlePlain();
    else
        handleNegotiatedStream();
    if (!m_connected)
        return;
    // The client answers what the service sends; a service that makes it answer without reading
    // would grow the client's send queue for ever.
    if (wsock.BytesNotSent() > ServiceBounds::kMostUnsent) {
        protocolFault(ServiceFault{ServiceFault::Kind::NotReading});
        return;
    }
    watchProgress(m_answers != answersBefore);
}

// Something is due from the service: the greeting, a configuration's answer, a transfer, "disc".
bool ClientConnection::awaiting() const
{
    return m_connected && (!m_greeted || m_bounds.answersDue() > 0 || m_transferring || m_exitSent);
}

// How far the transfer in progress has come: its bytes, and those of a message still on its way (so
// a slow link that brings a chunk in pieces makes progress, while a stream of other words does not).
qint64 ClientConnection::progressMark() const
{
    const qint64 transferred = m_level == Level::Negotiated ? m_received : sRecvBuffer.encodedSize();
    return transferred + m_framer.pending() + m_stream.pending();
}

// Starts the time limit when something becomes due, again on progress, and stops it when nothing is.
void ClientConnection::watchProgress(bool progressed)
{
    if (!awaiting()) {
        m_stallTimer.stop();
        return;
    }
    if (m_transferring) {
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
    if (m_exitSent && !m_transferring) {
        // Leaving anyway: the service only failed to say goodbye.
        AddLog(QStringLiteral("El servicio no contestó a la despedida"));
        closeNow();
        return;
    }
    protocolFault(ServiceFault{ServiceFault::Kind::Stalled, (m_stallMs + 999) / 1000});
}

void ClientConnection::handleMessage(QByteArrayView message)
{
    if (const std::optional<ServiceMessageFramer::Frame> frame = ServiceMessageFramer::wholeMessage(message))
        handleFrame(*frame);
}

// The frame's views live in the framer until it is fed or cleared; a handler may close the
// connection (which clears it), so each case is done with them before it raises an event.
void ClientConnection::handleFrame(const ServiceMessageFramer::Frame& frame)
{
    using Kind = ServiceMessageFramer::Kind;
    switch (frame.kind) {
    case Kind::Greeting: {
        if (!m_greeted) {
            m_presenceTimer.start(m_presenceMs);
            ++m_answers;
        }
        m_greeted = true;
        AddLog(displayText(frame.param));
        const Fields fields = currentFields ? currentFields() : m_lastFields;
        sendConfiguration(fields.numbText, fields.logPath);
        break;
    }
    case Kind::ConfigAccepted:
        if (m_bounds.answersDue() > 0)
            ++m_answers;
        m_bounds.configurationAnswered(true);
        AddLog(QStringLiteral("Configuración correcta"));
        if (onConfigurationAccepted)
            onConfigurationAccepted();
        requestLog();
        break;
    case Kind::ConfigRefused:
        AddLog(QStringLiteral("Error en la configuración"));
        if (m_bounds.answersDue() > 0)
            ++m_answers;
        m_bounds.configurationAnswered(false);
        if (m_transferring && !m_chunkSeen) {
            // The answer to "\slg": the log is gone, no transfer follows.
            m_transferring = false;
            m_requestPending = false;
        }
        if (onConfigurationRefused)
            onConfigurationRefused();
        break;
    case Kind::LogData:
        if (!m_transferring)
            beginTransferBounds();  // the service started it unasked
        m_transferring = true;
        if (!m_chunkSeen)
            ++m_answers;
        m_chunkSeen = true;
        if (const std::optional<ServiceFault> fault = m_bounds.chunkBegins(frame.param.size())) {
            protocolFault(*fault);
            break;
        }
        sRecvBuffer.append(frame.param);
        if (const std::optional<ServiceFault> fault = m_bounds.plainText(sRecvBuffer.size())) {
            protocolFault(*fault);
            break;
        }
        AddLog(QStringLiteral("Recibiendo paquetes..."));
        if (onTransferProgress)
            onTransferProgress(sRecvBuffer.encodedSize());
        send(protocol::kNextChunk);
        break;
    case Kind::ChunkMore:
        appendChunk(frame.param);
        break;
    case Kind::LogEnd:
        if (m_transferring)
            ++m_answers;
        completeLog();
        break;
    case Kind::Unframable:
        protocolFault(ServiceFault{ServiceFault::Kind::Unframable});
        break;
    case Kind::ChunkTooLong:
        protocolFault(ServiceFault{ServiceFault::Kind::ChunkTooLong});
        break;
    case Kind::EndlessGreeting:
        protocolFault(ServiceFault{ServiceFault::Kind::EndlessGreeting});
        break;
    case Kind::Disconnect:
        try {
            wsock.CloseSck();
        } catch (const SocketError&) {
        }
        wsock_CloseSck();
        break;
    case Kind::LogUpdated:
        AddLog(QStringLiteral("Cambio del log..."));
        AddLog(QStringLiteral("Pidiendo actualización..."));
        requestLog();
        break;
    }
}

void ClientConnection::appendChunk(QByteArrayView data)
{
    if (const std::optional<ServiceFault> fault = m_bounds.chunkGrows(data.size())) {
        protocolFault(*fault);
        return;
    }
    sRecvBuffer.append(data);
    if (const std::optional<ServiceFault> fault = m_bounds.plainText(sRecvBuffer.size())) {
        protocolFault(*fault);
        return;
    }
    if (onTransferProgress)
        onTransferProgress(sRecvBuffer.encodedSize());
}

void ClientConnection::completeLog()
{
    AddLog(QStringLiteral("Recepción terminada"));
    // Decoded as it arrived: the receive text becomes the snapshot and is empty afterwards.
    const LogSnapshotPtr log = LogSnapshot::fromText(sRecvBuffer.finish());
    m_lastChange = LogChange{};
    m_lastTail.reset();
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
    m_stream.clear();
    m_bounds.reset();
    m_level = m_negotiate ? Level::Unknown : Level::Plain;
    m_granted = {};
    setConnected(true);
    send(protocol::kHello);
    watchProgress(true);
}

void ClientConnection::wsock_CloseSck()
{
    try {
        wsock.CloseSck();
    } catch (const SocketError&) {
    }
    takeSshNote();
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
    // The bytes go from the socket's buffer straight into the reader's (one copy), and leave the
    // socket's before any of them is handled: a handler may close the socket.
    try {
        const QByteArrayView data = wsock.ReceivedBytes();
        takeIn(data);
        wsock.DiscardReceived(data.size());
    } catch (const SocketError&) {
        return;
    }
    handleReceived();
}

void ClientConnection::handlePlain()
{
    // Ending the connection clears the framer, so nothing after a "disc" or a close by a handler is
    // handled.
    while (const std::optional<ServiceMessageFramer::Frame> frame = m_framer.next())
        handleFrame(*frame);
}

// Until the level is known (the greeting, the answer to the announcement) and once it is granted,
// every message is self-delimiting, so the stream is read exactly. A plain service answers the
// configuration with "cfgk" or "cfg!" and no "will": from there on its bytes go to the plain framer.
void ClientConnection::handleNegotiatedStream()
{
    while (wsock.State() == sckConnected && m_level != Level::Plain) {
        // A data message may announce no more than is left of its transfer.
        m_stream.setBodyLimit(qsizetype(std::min<qint64>(m_copy.remaining(), protocol::kMaxDataBody)));
        const std::optional<NegotiatedStream::Message> message = m_stream.next();
        if (!message)
            return;
        if (message->kind == NegotiatedStream::Message::Broken) {
            if (m_level != Level::Negotiated) {
                becomePlain();  // not a service that reads announcements; let the plain framer judge
                return;
            }
            using K = ServiceFault::Kind;
            if (!m_stream.overLimit())
                protocolFault(ServiceFault{K::Unreadable});
            else if (m_copy.inTransfer())
                protocolFault(ServiceFault{K::DataTooLong, m_copy.remaining()});
            else
                protocolFault(ServiceFault{K::DataOutOfPlace});
            return;
        }
        handleNegotiated(*message);
    }
}

void ClientConnection::becomePlain()
{
    m_level = Level::Plain;
    QByteArray rest = m_stream.pendingBytes();
    m_stream.clear();
    m_framer.append(std::move(rest));
    handlePlain();
}

void ClientConnection::protocolFault(ServiceFault fault)
{
    // Nothing of the broken transfer is handed on; the log shown before stays.
    m_fault = fault;
    AddLog(QStringLiteral("Error de protocolo: %1").arg(fault.text()));
    try {
        wsock.CloseSck();
    } catch (const SocketError&) {
    }
    takeSshNote();
    stopTunnel();
    endConnection();
    setConnected(false);
}

void ClientConnection::handleNegotiated(const NegotiatedStream::Message& message)
{
    using Kind = NegotiatedStream::Message::Kind;
    switch (message.kind) {
    case Kind::Answer:
        m_granted = message.capabilities;
        if (m_level == Level::Asked) {
            if (m_granted.window) {
                m_level = Level::Negotiated;
            } else {
                becomePlain();
            }
        }
        return;
    case Kind::Word:
    case Kind::Greeting: {
        const std::optional<ServiceMessageFramer::Frame> frame = ServiceMessageFramer::wholeMessage(message.text);
        if (!frame)
            return;
        using Plain = ServiceMessageFramer::Kind;
        if (m_level == Level::Asked && (frame->kind == Plain::ConfigAccepted || frame->kind == Plain::ConfigRefused)) {
            // The configuration's answer without a "will" before it: a plain service.
            m_level = Level::Plain;
            QByteArray rest = m_stream.pendingBytes();
            m_stream.clear();
            handleFrame(*frame);
            m_framer.append(std::move(rest));
            handlePlain();
            return;
        }
        if (frame->kind == Plain::LogEnd || frame->kind == Plain::LogData)
            return;  // plain transfer words have no place here
        handleFrame(*frame);
        return;
    }
    case Kind::Transfer:
        if (!m_transferring) {
            protocolFault(ServiceFault{ServiceFault::Kind::UnexpectedTransfer});
            return;
        }
        if (const std::optional<ServiceFault> fault = m_bounds.transferHeader(message.transfer)) {
            protocolFault(*fault);
            return;
        }
        if (!m_copy.begin(message.transfer)) {
            protocolFault(ServiceFault{ServiceFault::Kind::UnexpectedTransfer});
            return;
        }
        ++m_answers;
        m_chunkSeen = true;
        m_received = 0;
        AddLog(message.transfer.added ? QStringLiteral("Recibiendo lo añadido al log...")
                                      : QStringLiteral("Recibiendo paquetes..."));
        if (onTransferBegin)
            onTransferBegin(message.transfer.added);
        if (onTransferProgress)
            onTransferProgress(0);
        return;
    case Kind::Data: {
        // The body is read where it arrived, straight into the copy's text or the piece handed out.
        QByteArray piece;
        const bool wantPiece = bool(onTransferText);
        const QByteArrayView body = message.bytes();
        if (!m_copy.inTransfer() || !m_copy.add(message.offset, body, wantPiece ? &piece : nullptr)) {
            protocolFault(ServiceFault{ServiceFault::Kind::DataOutOfPlace});
            return;
        }
        m_received += body.size();
        if (wantPiece && !piece.isEmpty())
            onTransferText(piece);
        // The bytes are stored (or printed): their credit goes back.
        if (const qint64 more = m_credit.consumed(message.wireBody))
            send(protocol::creditMessage(more));
        if (onTransferProgress)
            onTransferProgress(m_received);
        return;
    }
    case Kind::Done: {
        if (!m_copy.inTransfer() || !m_copy.finish(message.offset)) {
            protocolFault(ServiceFault{ServiceFault::Kind::EndOutOfPlace});
            return;
        }
        ++m_answers;
        AddLog(QStringLiteral("Recepción terminada"));
        m_transferring = false;
        m_chunkSeen = false;
        m_lastChange = m_copy.change();
        if (m_keepLog)
            m_lastTail = m_copy.summary();
        else
            m_lastTail.reset();
        if (onTransferEnd)
            onTransferEnd();
        if (m_keepLog && onLogComplete)
            onLogComplete(m_copy.snapshot());
        if (m_requestPending && m_connected) {
            m_requestPending = false;
            requestLog();
        }
        return;
    }
    case Kind::Broken:
        return;
    }
}

void ClientConnection::wsock_Error(int16_t Number, const QString& Description)
{
    try {
        wsock.CloseSck();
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
    m_greeted = false;
    m_heard = false;
    m_framer.clear();
    m_stream.clear();
    m_level = Level::Unknown;
    m_granted = {};
    if (m_copy.inTransfer())
        m_copy.reset();
    sRecvBuffer.clear();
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
