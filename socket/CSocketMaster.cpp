#include "socket/CSocketMaster.h"

#include "socket/AcceptQueue.h"
#include "socket/ErrorTable.h"
#include "socket/PendingConnection.h"
#include "socket/SocketsOps.h"
#include "socket/VariantBytes.h"
#include "socket/modSocketMaster.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>

using variantbytes::decodeText;
using variantbytes::fixedSize;
using variantbytes::fixedValue;
using variantbytes::toWholeNumber;
using variantbytes::variantBytes;

namespace {

constexpr int kListenBacklog = 5;
QString sourceOf(const char* procedure)
{
    return QStringLiteral("CSocketMaster.") + QLatin1String(procedure);
}

[[noreturn]] void raiseComponent(int number, const char* procedure)
{
    throw SocketError(number, sourceOf(procedure), ComponentErrorText(number));
}

[[noreturn]] void raiseErrno(int err, const char* procedure)
{
    const int code = SocketCodeFromErrno(err);
    throw SocketError(code, sourceOf(procedure), ErrorDescription(code));
}

// Checks a port argument: 40018 when not a number, 40014 outside [minimum, 65535].
int checkedPort(const QVariant& value, int minimum, const char* procedure)
{
    qint64 port = 0;
    bool fractional = false;
    if (!toWholeNumber(value, port, fractional))
        raiseComponent(kErrUnsupportedType, procedure);
    if (fractional || port < minimum || port > 65535)
        raiseComponent(kErrInvalidArgument, procedure);
    return static_cast<int>(port);
}

QString firstIPv4Of(const QString& name)
{
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return {};
}

int clampToInt(size_t n)
{
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

} // namespace

// ---- life cycle --------------------------------------------------------------------------------

CSocketMaster::CSocketMaster() : m_alive(std::make_shared<bool>(true))
{
    modSocketMaster::InitiateProcesses();
}

CSocketMaster::~CSocketMaster()
{
    *m_alive = false;
    cancelLookups();
    if (m_socket != -1) {
        modSocketMaster::UnregisterSocket(m_socket);
        sockets::closeSocket(m_socket);
    }
    modSocketMaster::FinalizeProcesses();
}

template <typename Handler, typename... Args>
bool CSocketMaster::raiseEvent(const char* event, const Handler& handler, Args&&... args)
{
    // The handler may destroy this object or replace its own std::function: call a copy, and tell
    // the caller whether the object still exists afterwards.
    const std::shared_ptr<bool> alive = m_alive;
    if (handler) {
        const Handler call = handler;
        try {
            call(std::forward<Args>(args)...);
        } catch (const std::exception& e) {
            // An exception must not unwind through the event loop, and the socket carries on; but a
            // handler that failed is a fault in the program, so it is reported as one, by event.
            qCritical("CSocketMaster: the %s event handler threw an exception: %s", event, e.what());
        } catch (...) {
            qCritical("CSocketMaster: the %s event handler threw an exception", event);
        }
    }
    return *alive;
}

bool CSocketMaster::raiseErrorEvent(int code, const QString& source)
{
    const QString description =
        code == kErrOutOfMemory ? ComponentErrorText(code) : ErrorDescription(code);
    bool cancelDisplay = true;
    const bool alive = raiseEvent("Error", onError, static_cast<int16_t>(code), description, 0, source,
                                  QString(), 0, cancelDisplay);
    if (!cancelDisplay)
        modSocketMaster::ShowErrorDisplay(description, source);
    return alive;
}

// ---- properties --------------------------------------------------------------------------------

int CSocketMaster::RemotePort() const { return m_remotePort; }

void CSocketMaster::setRemotePort(const QVariant& port)
{
    if (m_protocol == sckTCPProtocol && m_state != sckClosed)
        raiseComponent(kErrInvalidOperation, "RemotePort");
    m_remotePort = checkedPort(port, 0, "RemotePort");
}

QString CSocketMaster::RemoteHost() const { return m_remoteHost; }

void CSocketMaster::setRemoteHost(const QString& host)
{
    if (m_protocol == sckTCPProtocol && m_state != sckClosed)
        raiseComponent(kErrInvalidOperation, "RemoteHost");
    m_remoteHost = host;
}

QString CSocketMaster::RemoteHostIP() const { return m_remoteHostIP; }

int CSocketMaster::LocalPort() const
{
    return m_boundLocalPort != 0 ? m_boundLocalPort : m_requestedLocalPort;
}

void CSocketMaster::setLocalPort(const QVariant& port)
{
    if (m_state != sckClosed)
        raiseComponent(kErrInvalidOperation, "LocalPort");
    m_requestedLocalPort = checkedPort(port, 0, "LocalPort");
}

int CSocketMaster::State() const { return m_state; }

QString CSocketMaster::LocalHostName() const
{
    QString name;
    if (const int err = sockets::hostName(name))
        raiseErrno(err, "GetLocalHostName");
    return name;
}

QString CSocketMaster::LocalIP() const
{
    if (m_state == sckConnected)
        return m_localIP;
    const QString address = firstIPv4Of(LocalHostName());
    if (address.isEmpty())
        throw SocketError(kErrHostNotFound, sourceOf("GetLocalIP"), ErrorDescription(kErrHostNotFound));
    return address;
}

int CSocketMaster::BytesReceived() const { return clampToInt(m_recvBuffer.readableBytes()); }

int CSocketMaster::SocketHandle() const { return m_socket; }

qint64 CSocketMaster::BytesNotSent() const { return static_cast<qint64>(m_sendBuffer.readableBytes()); }

void CSocketMaster::PauseReading(bool paused)
{
    m_readPaused = paused;
    if (m_state == sckConnected && m_socket != -1)
        modSocketMaster::SetReadNotification(m_socket, !paused);
}

QString CSocketMaster::Tag() const { return m_tag; }

void CSocketMaster::setTag(const QString& tag) { m_tag = tag; }

int CSocketMaster::Protocol() const { return m_protocol; }

void CSocketMaster::setProtocol(int protocol)
{
    if (m_state != sckClosed)
        raiseComponent(kErrInvalidOperation, "Protocol");
    if (protocol != sckTCPProtocol && protocol != sckUDPProtocol)
        raiseComponent(kErrInvalidArgument, "Protocol");
    m_protocol = protocol;
}

// ---- closing -----------------------------------------------------------------------------------

void CSocketMaster::CloseSck()
{
    cancelLookups();
    if (m_socket == -1) {
        // No socket, but a failed creation may have left state 9: return to a usable object.
        if (m_state != sckClosed) {
            clearConnection();
            m_state = sckClosed;
        }
        return;
    }
    m_state = sckClosing;
    const int fd = m_socket;
    modSocketMaster::UnregisterSocket(fd);
    m_socket = -1;
    const int err = sockets::closeSocket(fd);
    clearConnection();
    m_state = sckClosed;
    if (err != 0) {
        m_state = sckError;
        raiseErrno(err, "DestroySocket");
    }
}

void CSocketMaster::clearConnection()
{
    ++m_generation;
    m_boundLocalPort = 0;
    m_remoteHostIP.clear();
    m_localIP.clear();
    m_recvBuffer.release();
    m_sendBuffer.release();
    m_recvSize = 0;
    m_sendSize = 0;
    m_inSendPass = false;
    m_readPaused = false;
    m_sentInPass = 0;
}

void CSocketMaster::cancelLookups()
{
    if (m_lookupId != -1) {
        modSocketMaster::CancelLookup(m_lookupId);
        m_lookupId = -1;
    }
}

void CSocketMaster::stopNotifications()
{
    if (m_socket == -1)
        return;
    modSocketMaster::SetReadNotification(m_socket, false);
    modSocketMaster::SetWriteNotification(m_socket, false);
}

// ---- creating, binding, connecting -------------------------------------------------------------

bool CSocketMaster::socketExists()
{
    if (m_socket != -1)
        return true;
    if (m_protocol == sckUDPProtocol) {
        // Datagram mode is not offered: refuse it the way the system refuses an unknown protocol.
        m_state = sckError;
        raiseErrorEvent(kErrProtocolNotSupported, sourceOf("SocketExists"));
        return false;
    }
    int err = 0;
    const int fd = sockets::createTcp(err);
    if (fd < 0) {
        m_state = sckError;
        raiseErrorEvent(SocketCodeFromErrno(err), sourceOf("SocketExists"));
        return false;
    }
    int receiveSize = 0;
    int sendSize = 0;
    if (const int optErr = sockets::bufferSizes(fd, receiveSize, sendSize)) {
        sockets::closeSocket(fd);
        raiseErrno(optErr, "ProcessOptions");
    }
    ++m_generation;
    m_socket = fd;
    m_recvSize = sockets::ioSize(receiveSize);
    m_sendSize = sockets::ioSize(sendSize);
    registerCallbacks(fd, true);
    return true;
}

void CSocketMaster::bindInternal(const QVariant& localPort, const QVariant& localIP, bool reuseAddress)
{
    if (m_state == sckOpen)
        return;
    const int port = localPort.isValid() ? checkedPort(localPort, 0, "BindInternal")
                                          : m_requestedLocalPort;
    uint32_t address = 0;  // all local addresses
    const QString ip = localIP.isValid() ? localIP.toString().trimmed() : QString();
    if (!ip.isEmpty() && !sockets::parseIPv4(ip, address)) {
        const QString resolved = firstIPv4Of(ip);
        if (resolved.isEmpty() || !sockets::parseIPv4(resolved, address))
            throw SocketError(kErrInvalidArgument, sourceOf("BindInternal"), InvalidArgumentText());
    }
    if (reuseAddress) {
        // A restarted server must not fail with "address already in use" while old connections of
        // its previous run linger in TIME_WAIT.
        if (const int err = sockets::setReuseAddress(m_socket))
            raiseErrno(err, "BindInternal");
    }
    if (const int err = sockets::bindTo(m_socket, address, port))
        raiseErrno(err, "BindInternal");
    sockets::Endpoint local;
    if (const int err = sockets::localEndpoint(m_socket, local))
        raiseErrno(err, "BindInternal");
    m_boundLocalPort = local.port;
}

void CSocketMaster::Connect(const QVariant& remoteHost, const QVariant& remotePort)
{
    if (m_state != sckClosed)
        raiseComponent(kErrInvalidOperation, "Connect");
    int port = m_remotePort;
    if (remotePort.isValid())
        port = checkedPort(remotePort, 1, "Connect");
    else if (port < 1 || port > 65535)
        raiseComponent(kErrInvalidArgument, "Connect");
    if (remoteHost.isValid())
        m_remoteHost = remoteHost.toString();
    m_remotePort = port;

    if (!socketExists())
        return;
    // Binding ahead of the connect is only needed for a chosen local port; otherwise the system
    // picks the port as it connects, which leaves ports in TIME_WAIT usable for new connections.
    if (m_requestedLocalPort != 0)
        bindInternal(QVariant(), QVariant(), false);

    uint32_t address = 0;
    if (sockets::parseIPv4(m_remoteHost, address)) {
        connectToIP(m_remoteHost, false);
        return;
    }
    m_state = sckResolvingHost;
    m_lookupId = modSocketMaster::StartLookup(
        m_remoteHost, [this](int id, int code, const QString& address) { handleLookupDone(id, code, address); });
}

void CSocketMaster::handleLookupDone(int lookupId, int errorCode, const QString& address)
{
    if (lookupId != m_lookupId)
        return;
    m_lookupId = -1;
    if (m_state != sckResolvingHost)
        return;
    if (errorCode != 0) {
        m_state = sckError;
        stopNotifications();
        raiseErrorEvent(errorCode, sourceOf("ConnectToIP"));
        return;
    }
    m_state = sckHostResolved;
    connectToIP(address, true);
}

void CSocketMaster::connectToIP(const QString& address, bool fromLookup)
{
    m_state = sckConnecting;
    uint32_t target = 0;
    sockets::parseIPv4(address, target);
    const int err = sockets::connectTo(m_socket, target, m_remotePort);
    if (err == 0 || err == EINPROGRESS) {
        // Completion (or failure) shows as write readiness.
        modSocketMaster::SetWriteNotification(m_socket, true);
        return;
    }
    const int code = SocketCodeFromErrno(err);
    if (err == ECONNREFUSED || err == ENETUNREACH || err == EHOSTUNREACH || err == ETIMEDOUT) {
        // The connection attempt itself failed at once: report it as its completion notice would,
        // from the event loop, so the owner sees the same event whichever way the system answered.
        const std::weak_ptr<bool> alive = m_alive;
        const unsigned generation = m_generation;
        QTimer::singleShot(0, QCoreApplication::instance(), [this, alive, generation, code] {
            const auto lock = alive.lock();
            if (!lock || !*lock || m_generation != generation || m_state != sckConnecting)
                return;
            m_state = sckError;
            stopNotifications();
            raiseErrorEvent(code, sourceOf("PostSocket"));
        });
        return;
    }
    m_state = sckError;
    stopNotifications();
    if (err == EADDRNOTAVAIL && !fromLookup)
        throw SocketError(code, sourceOf("ConnectToIP"), ErrorDescription(code));
    raiseErrorEvent(code, sourceOf("ConnectToIP"));
}

void CSocketMaster::Bind(const QVariant& localPort, const QVariant& localIP)
{
    if (m_state != sckClosed)
        raiseComponent(kErrInvalidOperation, "Bind");
    if (!socketExists())
        return;
    bindInternal(localPort, localIP, true);
    m_state = sckOpen;
}

void CSocketMaster::Listen()
{
    if (m_state != sckClosed && m_state != sckOpen)
        raiseComponent(kErrInvalidOperation, "Listen");
    if (!socketExists())
        return;
    bindInternal(QVariant(), QVariant(), true);
    if (const int err = sockets::listenOn(m_socket, kListenBacklog))
        raiseErrno(err, "Listen");
    m_state = sckListening;
    // A bound socket reads as hung up, so its read watch may have been stopped while it waited.
    modSocketMaster::SetReadNotification(m_socket, true);
}

void CSocketMaster::SetKeepAlive(int idleSeconds, int intervalSeconds, int probes, int userTimeoutMs)
{
    if (m_socket == -1 || m_state != sckConnected)
        raiseComponent(kErrInvalidOperation, "SetKeepAlive");
    if (idleSeconds < 1 || intervalSeconds < 1 || probes < 1 || userTimeoutMs < 0)
        raiseComponent(kErrInvalidArgument, "SetKeepAlive");
    if (const int err =
            sockets::setKeepAlive(m_socket, idleSeconds, intervalSeconds, probes, userTimeoutMs))
        raiseErrno(err, "SetKeepAlive");
}

// ---- accepting ---------------------------------------------------------------------------------

void CSocketMaster::acceptIncoming()
{
    sockets::Endpoint peer;
    int err = 0;
    const int fd = sockets::acceptFrom(m_socket, peer, err);
    if (fd < 0) {
        // A request the peer gave up before we took it, or a spurious wake-up: nothing to report.
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED || err == EPROTO)
            return;
        m_state = sckError;
        stopNotifications();
        raiseErrorEvent(SocketCodeFromErrno(err), sourceOf("PostSocket"));
        return;
    }
    AcceptQueue::Add(std::make_unique<PendingConnection>(fd));

    const int savedPort = m_remotePort;
    const QString savedIP = m_remoteHostIP;
    const QString savedHost = m_remoteHost;
    m_remotePort = peer.port;
    m_remoteHostIP = peer.address;
    m_remoteHost = peer.address;
    const bool alive = raiseEvent("ConnectionRequest", onConnectionRequest, fd);
    // Nobody took it: close it now. Done by the module so it happens even if this object is gone.
    AcceptQueue::Drop(fd);
    if (!alive || m_state != sckListening)
        return;
    m_remotePort = savedPort;
    m_remoteHostIP = savedIP;
    m_remoteHost = savedHost;
}

void CSocketMaster::Accept(int requestID)
{
    if (m_state != sckClosed)
        raiseComponent(kErrInvalidOperation, "Accept");
    // Only a connection offered by ConnectionRequest can be taken: any other number could name a
    // descriptor that belongs to something else.
    std::unique_ptr<PendingConnection> pending = AcceptQueue::Take(requestID);
    if (!pending)
        raiseComponent(kErrWrongState, "Accept");
    if (m_socket != -1) {
        // A socket left over from a failed bind in state 0: it is replaced.
        modSocketMaster::UnregisterSocket(m_socket);
        sockets::closeSocket(m_socket);
        m_socket = -1;
    }
    clearConnection();
    const unsigned generation = m_generation;
    m_protocol = sckTCPProtocol;
    m_recvSize = pending->receiveSize();
    m_sendSize = pending->sendSize();
    m_boundLocalPort = pending->local().port;
    m_localIP = pending->local().address;
    m_remotePort = pending->peer().port;
    m_remoteHostIP = pending->peer().address;
    std::swap(m_recvBuffer, pending->received());
    const bool peerClosed = pending->peerClosed();
    const int pendingError = pending->error();
    // The descriptor stays registered; from now on its readiness comes here.
    m_socket = pending->release();
    pending.reset();
    m_state = sckConnected;
    registerCallbacks(m_socket, false);
    modSocketMaster::SetReadNotification(m_socket, !peerClosed && pendingError == 0);
    modSocketMaster::SetWriteNotification(m_socket, false);

    const auto stillOurs = [&] { return m_generation == generation && m_state == sckConnected; };
    if (!m_recvBuffer.empty() && !raiseEvent("DataArrival", onDataArrival, BytesReceived()))
        return;
    if (!stillOurs())
        return;
    if (pendingError != 0) {
        m_state = sckError;
        raiseErrorEvent(pendingError, sourceOf("PostSocket"));
    } else if (peerClosed) {
        m_state = sckClosing;
        raiseEvent("CloseSck", onCloseSck);
    }
}

void CSocketMaster::registerCallbacks(int fd, bool newSocket)
{
    auto readable = [this] { handleReadable(); };
    auto writable = [this] { handleWritable(); };
    if (newSocket)
        modSocketMaster::RegisterSocket(fd, std::move(readable), std::move(writable));
    else
        modSocketMaster::SetSocketCallbacks(fd, std::move(readable), std::move(writable));
}

void CSocketMaster::TakeInPending()
{
    if (m_state == sckConnected && !m_readPaused)
        receiveToBuffer();
}

// ---- notifications -----------------------------------------------------------------------------

void CSocketMaster::handleReadable()
{
    switch (m_state) {
    case sckListening:
        acceptIncoming();
        return;
    case sckConnected:
        if (m_readPaused) {
            modSocketMaster::SetReadNotification(m_socket, false);
            return;
        }
        receiveToBuffer();
        return;
    case sckConnecting:
        return;  // the outcome arrives as write readiness
    default:
        // Nothing reads in this state; stop watching so readiness cannot spin the loop.
        modSocketMaster::SetReadNotification(m_socket, false);
        return;
    }
}

void CSocketMaster::receiveToBuffer()
{
    int err = 0;
    char* space = m_recvBuffer.beginWrite(static_cast<size_t>(m_recvSize));
    const ssize_t n = sockets::receiveSome(m_socket, space, static_cast<size_t>(m_recvSize), err);
    if (n > 0) {
        m_recvBuffer.hasWritten(static_cast<size_t>(n));
        raiseEvent("DataArrival", onDataArrival, BytesReceived());
        return;
    }
    if (n == 0) {
        // End of stream. Bytes that came with it were delivered by the earlier reads.
        modSocketMaster::SetReadNotification(m_socket, false);
        m_state = sckClosing;
        raiseEvent("CloseSck", onCloseSck);
        return;
    }
    if (err == EAGAIN || err == EWOULDBLOCK)
        return;
    // A reset or a timeout: the connection is gone. Reported like a close notice carrying the error,
    // so the owner learns of it instead of waiting forever.
    const int code = SocketCodeFromErrno(err);
    m_state = sckError;
    stopNotifications();
    raiseErrorEvent(code, sourceOf("PostSocket"));
}

void CSocketMaster::handleWritable()
{
    if (m_state == sckConnecting) {
        modSocketMaster::SetWriteNotification(m_socket, false);
        if (const int err = sockets::pendingError(m_socket)) {
            m_state = sckError;
            stopNotifications();
            raiseErrorEvent(SocketCodeFromErrno(err), sourceOf("PostSocket"));
            return;
        }
        sockets::Endpoint local;
        sockets::Endpoint peer;
        if (sockets::localEndpoint(m_socket, local) == 0) {
            m_boundLocalPort = local.port;
            m_localIP = local.address;
        }
        if (sockets::peerEndpoint(m_socket, peer) == 0) {
            m_remotePort = peer.port;
            m_remoteHostIP = peer.address;
        }
        m_remoteHost.clear();
        m_state = sckConnected;
        // An unconnected socket reads as hung up, so the read watch may have been stopped while the
        // host name was looked up.
        modSocketMaster::SetReadNotification(m_socket, true);
        const unsigned generation = m_generation;
        if (!raiseEvent("Connect", onConnect))
            return;
        // Bytes queued before the connection was up go out now.
        if (m_generation == generation && m_state == sckConnected && !m_sendBuffer.empty())
            sendBufferedData();
        return;
    }
    if (m_state == sckConnected && !m_sendBuffer.empty() && !m_inSendPass) {
        sendBufferedData();
        return;
    }
    modSocketMaster::SetWriteNotification(m_socket, false);
}

// ---- sending -----------------------------------------------------------------------------------

void CSocketMaster::SendData(const QVariant& data)
{
    if (m_protocol == sckUDPProtocol) {
        if (!socketExists())
            return;
    }
    if (m_state != sckConnected)
        raiseComponent(kErrWrongState, "SendData");
    QByteArray bytes;
    if (!variantBytes(data, bytes))
        raiseComponent(kErrUnsupportedType, "SendData");
    SendData(bytes);
}

void CSocketMaster::SendData(const QByteArray& data)
{
    if (m_protocol == sckUDPProtocol) {
        if (!socketExists())
            return;
    }
    if (m_state != sckConnected)
        raiseComponent(kErrWrongState, "SendData");
    if (data.isEmpty())
        return;
    if (!m_sendBuffer.empty() || m_inSendPass) {
        // Bytes queued ahead go first: these wait for the pass that is running or for the next
        // write notification.
        m_sendBuffer.append(data.constData(), static_cast<size_t>(data.size()));
        return;
    }
    sendBufferedData(data.constData(), static_cast<size_t>(data.size()));
}

void CSocketMaster::sendBufferedData(const char* direct, size_t directLength)
{
    if (m_inSendPass)
        return;
    m_inSendPass = true;
    const int fd = m_socket;
    const unsigned generation = m_generation;
    const auto stillOurs = [&] { return m_generation == generation && m_state == sckConnected; };
    const auto fail = [&](int err) {
        m_state = sckError;
        stopNotifications();
        m_inSendPass = false;
        raiseErrorEvent(SocketCodeFromErrno(err), sourceOf("SendBufferedData"));
    };

    // With nothing queued, the caller's bytes go straight to the system; only what it does not take
    // now is copied into the send buffer.
    size_t offset = 0;
    while (offset < directLength) {
        const size_t piece = std::min(directLength - offset, static_cast<size_t>(m_sendSize));
        int err = 0;
        const ssize_t n = sockets::sendSome(fd, direct + offset, piece, err);
        if (n < 0) {
            if (err == EAGAIN || err == EWOULDBLOCK)
                break;
            fail(err);
            return;
        }
        offset += static_cast<size_t>(n);
        m_sentInPass += n;
    }
    m_sendBuffer.append(direct + offset, directLength - offset);

    for (;;) {
        if (m_sendBuffer.empty()) {
            if (m_sentInPass == 0)
                break;
            modSocketMaster::SetWriteNotification(fd, false);
            const int sent = clampToInt(static_cast<size_t>(m_sentInPass));
            m_sentInPass = 0;
            if (!raiseEvent("SendProgress", onSendProgress, sent, 0))
                return;
            if (!stillOurs())
                break;
            if (!raiseEvent("SendComplete", onSendComplete))
                return;
            if (!stillOurs())
                break;
            continue;  // a handler may have queued more
        }
        const size_t piece = std::min(m_sendBuffer.readableBytes(), static_cast<size_t>(m_sendSize));
        int err = 0;
        const ssize_t n = sockets::sendSome(fd, m_sendBuffer.peek(), piece, err);
        if (n >= 0) {
            m_sendBuffer.retrieve(static_cast<size_t>(n));
            m_sentInPass += n;
            continue;
        }
        if (err == EAGAIN || err == EWOULDBLOCK) {
            if (m_sentInPass > 0) {
                const int sent = clampToInt(static_cast<size_t>(m_sentInPass));
                m_sentInPass = 0;
                if (!raiseEvent("SendProgress", onSendProgress, sent, clampToInt(m_sendBuffer.readableBytes())))
                    return;
            }
            // Watched only now: a handler that ran a nested event loop must not see it spin.
            if (stillOurs() && !m_sendBuffer.empty())
                modSocketMaster::SetWriteNotification(fd, true);
            break;
        }
        fail(err);
        return;
    }
    if (m_generation == generation)
        m_inSendPass = false;
}

// ---- receiving ---------------------------------------------------------------------------------

QByteArray CSocketMaster::GetData()
{
    QVariant data;
    GetData(data, QVariant::fromValue(QMetaType::fromType<QByteArray>()));
    return data.toByteArray();
}

void CSocketMaster::GetData(QVariant& data, const QVariant& varType, const QVariant& maxLen)
{
    receive(data, varType, maxLen, true, "GetData");
}

void CSocketMaster::PeekData(QVariant& data, const QVariant& varType, const QVariant& maxLen)
{
    receive(data, varType, maxLen, false, "PeekData");
}

void CSocketMaster::receive(QVariant& data, const QVariant& varType, const QVariant& maxLen,
                            bool remove, const char* procedure)
{
    if (m_state != sckConnected)
        raiseComponent(kErrWrongState, procedure);

    const size_t available = m_recvBuffer.readableBytes();
    bool limited = false;
    size_t limit = available;
    if (maxLen.isValid()) {
        qint64 requested = 0;
        bool fractional = false;
        limited = true;
        if (toWholeNumber(maxLen, requested, fractional) && !fractional) {
            if (requested < 0)
                raiseComponent(kErrInvalidArgument, procedure);
            limit = std::min(available, static_cast<size_t>(requested));
        }
    }

    int typeId = QMetaType::QByteArray;
    if (data.metaType().isValid()) {
        typeId = data.typeId();
    } else if (varType.isValid()) {
        if (varType.metaType() == QMetaType::fromType<QMetaType>())
            typeId = varType.value<QMetaType>().id();
        else
            typeId = varType.toInt();
    }
    const int size = fixedSize(typeId);
    if (size < 0)
        raiseComponent(kErrUnsupportedType, "RecvData");

    if (size > 0) {
        if (available < static_cast<size_t>(size))
            return;  // not enough yet: the value stays as it was
        data = fixedValue(typeId, m_recvBuffer.peek());
        if (remove)
            m_recvBuffer.retrieve(static_cast<size_t>(size));
        return;
    }
    const size_t take = limited ? limit : available;
    const qsizetype length = static_cast<qsizetype>(take);
    if (typeId == QMetaType::QString)
        data = decodeText(m_recvBuffer.peek(), length);
    else
        data = QByteArray(m_recvBuffer.peek(), length);
    if (remove)
        m_recvBuffer.retrieve(take);
}
