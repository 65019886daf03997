/*
 * Checks each call against the socket's state, then hands the work to a connector, listener,
 * receiver or sender that share one core record. Readiness comes back from the event loop through
 * the two callbacks given to the core, and the state decides which part handles it. Outcomes leave
 * through the raise methods, which run the owner's handlers. A handler may destroy the object, so
 * those methods return whether it still exists, and delayed work keeps its own copy of the alive
 * flag.
 */
#include "socket/CSocketMaster.h"

#include "socket/ErrorTable.h"
#include "socket/SocketRaise.h"
#include "socket/SocketsOps.h"
#include "socket/VariantBytes.h"
#include "socket/modSocketMaster.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using socketraise::checkedPort;

namespace {

// The procedure name goes into the error, so callers pass the public method the user called.
void requireConnected(int state, const char* procedure)
{
    if (state != sckConnected)
        socketraise::component(kErrWrongState, procedure);
}

} // namespace

// ---- life cycle --------------------------------------------------------------------------------

CSocketMaster::CSocketMaster()
    : m_core(*this, [this] { handleReadable(); }, [this] { handleWritable(); })
{
    // Paired with FinalizeProcesses in the destructor; the class cannot be copied, so the two
    // calls stay balanced.
    modSocketMaster::InitiateProcesses();
}

// The alive flag is cleared first: a queued timer or a raiseEvent further up the stack holds a
// copy of the pointer and must read false before it touches a member. The socket is closed before
// FinalizeProcesses gives up this object's share of the module.
CSocketMaster::~CSocketMaster()
{
    *m_core.alive = false;
    m_connector.cancelLookup();
    m_core.closeSocket();
    modSocketMaster::FinalizeProcesses();
}

// ---- properties --------------------------------------------------------------------------------

int CSocketMaster::RemotePort() const { return m_core.remotePort; }

void CSocketMaster::setRemotePort(const QVariant& port)
{
    // Only TCP locks the remote end once the object leaves the closed state; with UDP it may be
    // changed in any state.
    if (m_core.protocol == sckTCPProtocol && m_core.state != sckClosed)
        socketraise::component(kErrInvalidOperation, "RemotePort");
    // The check runs before the assignment, so a rejected value leaves the old port in place.
    m_core.remotePort = checkedPort(port, 0, "RemotePort");
}

QString CSocketMaster::RemoteHost() const { return m_core.remoteHost; }

void CSocketMaster::setRemoteHost(const QString& host)
{
    if (m_core.protocol == sckTCPProtocol && m_core.state != sckClosed)
        socketraise::component(kErrInvalidOperation, "RemoteHost");
    m_core.remoteHost = host;
}

QString CSocketMaster::RemoteHostIP() const { return m_core.remoteHostIP; }

int CSocketMaster::LocalPort() const
{
    // A bound port wins over the requested one: with 0 requested and 50123 bound, this returns
    // 50123.
    return m_core.boundLocalPort != 0 ? m_core.boundLocalPort : m_core.requestedLocalPort;
}

void CSocketMaster::setLocalPort(const QVariant& port)
{
    // Unlike the remote port, this is locked outside the closed state for UDP as well.
    if (m_core.state != sckClosed)
        socketraise::component(kErrInvalidOperation, "LocalPort");
    m_core.requestedLocalPort = checkedPort(port, 0, "LocalPort");
}

int CSocketMaster::State() const { return m_core.state; }

QString CSocketMaster::LocalHostName() const
{
    QString name;
    if (const int err = sockets::hostName(name))
        socketraise::fromErrno(err, "GetLocalHostName");
    return name;
}

QString CSocketMaster::LocalIP() const
{
    if (m_core.state == sckConnected)
        return m_core.localIP;
    // Without a connection the machine's own name is resolved and its first IPv4 address returned.
    // QHostInfo::fromName blocks, so the event loop stands still during the lookup.
    for (const QHostAddress& address : QHostInfo::fromName(LocalHostName()).addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    // Reached when the name has no IPv4 address, which includes a failed lookup, since that yields
    // an empty list.
    throw SocketError(kErrHostNotFound, socketraise::sourceOf("GetLocalIP"),
                      ErrorDescription(kErrHostNotFound));
}

int CSocketMaster::BytesReceived() const { return m_receiver.bytesReceived(); }

int CSocketMaster::SocketHandle() const { return m_core.fd; }

QString CSocketMaster::Tag() const { return m_core.tag; }

void CSocketMaster::setTag(const QString& tag) { m_core.tag = tag; }

int CSocketMaster::Protocol() const { return m_core.protocol; }

void CSocketMaster::setProtocol(int protocol)
{
    if (m_core.state != sckClosed)
        socketraise::component(kErrInvalidOperation, "Protocol");
    if (protocol != sckTCPProtocol && protocol != sckUDPProtocol)
        socketraise::component(kErrInvalidArgument, "Protocol");
    m_core.protocol = protocol;
}

qint64 CSocketMaster::BytesNotSent() const { return m_sender.bytesNotSent(); }
qint64 CSocketMaster::BytesUnacknowledged() const
{
    // Descriptor 0 is valid, so only a negative one counts as no connection.
    return m_core.fd >= 0 ? sockets::unacknowledgedBytes(m_core.fd) : -1;
}

void CSocketMaster::PauseReading(bool paused) { m_receiver.pause(paused); }

// ---- methods -----------------------------------------------------------------------------------

void CSocketMaster::CloseSck()
{
    // Done before the descriptor is looked at, so a lookup is cancelled even when there is no
    // socket yet.
    m_connector.cancelLookup();
    if (m_core.fd == -1) {
        // No socket, but a failed creation may have left state 9: return to a usable object.
        if (m_core.state != sckClosed) {
            clearConnection();
            m_core.state = sckClosed;
        }
        return;
    }
    // The state passes through closing to closed, and the buffers are emptied, before a failed
    // close is reported. On failure the object is left in the error state without its old data,
    // and the error is raised last because raising leaves the method.
    m_core.state = sckClosing;
    const int err = m_core.closeSocket();
    clearConnection();
    m_core.state = sckClosed;
    if (err != 0) {
        m_core.state = sckError;
        socketraise::fromErrno(err, "DestroySocket");
    }
}

void CSocketMaster::clearConnection()
{
    m_core.clearConnection();
    m_receiver.clear();
    m_sender.clear();
}

void CSocketMaster::Connect(const QVariant& remoteHost, const QVariant& remotePort)
{
    m_connector.connect(remoteHost, remotePort);
}

void CSocketMaster::Bind(const QVariant& localPort, const QVariant& localIP)
{
    m_listener.bind(localPort, localIP);
}

void CSocketMaster::Listen()
{
    m_listener.listen();
}

void CSocketMaster::Accept(int requestID)
{
    m_listener.accept(requestID, m_receiver);
}

void CSocketMaster::AdoptConnected(int fd, const QString& peerName)
{
    // A negative descriptor is refused first, as there is nothing to close; the next check must
    // close the descriptor before it raises, because the object already owns it.
    if (fd < 0)
        socketraise::component(kErrInvalidArgument, "AdoptConnected");
    if (m_core.state != sckClosed) {
        ::close(fd);
        socketraise::component(kErrInvalidOperation, "AdoptConnected");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    clearConnection();
    // Read after the old connection is cleared, so it belongs to the new one. The timer below
    // compares it, so that Connect is not raised for a connection that has ended in the meantime.
    const unsigned generation = m_core.generation;
    m_core.protocol = sckTCPProtocol;
    int receiveSize = 0;
    int sendSize = 0;
    sockets::bufferSizes(fd, receiveSize, sendSize);
    m_core.recvSize = sockets::ioSize(receiveSize);
    m_core.sendSize = sockets::ioSize(sendSize);
    m_core.remoteHost.clear();
    m_core.remoteHostIP = peerName;
    m_core.remotePort = 0;
    modSocketMaster::RegisterSocket(fd, m_core.onReadable, m_core.onWritable);
    m_core.adopt(fd);
    m_core.state = sckConnected;
    modSocketMaster::SetReadNotification(fd, true);
    // Write watching starts off: an idle connected socket is nearly always writable and would keep
    // waking the loop.
    modSocketMaster::SetWriteNotification(fd, false);
    // Raised from the loop, as a connection that completes is: the caller is not entered again.
    QTimer::singleShot(0, [this, alive = m_core.alive, generation] {
        // The alive flag must be tested first; if the object is gone, m_core is gone with it and
        // the second test may not run.
        if (*alive && m_core.stillConnected(generation))
            raiseConnect();
    });
}

void CSocketMaster::SetKeepAlive(int idleSeconds, int intervalSeconds, int probes, int userTimeoutMs)
{
    if (m_core.fd == -1 || m_core.state != sckConnected)
        socketraise::component(kErrInvalidOperation, "SetKeepAlive");
    // The three keepalive values must be at least 1, while a user timeout of 0 is accepted.
    if (idleSeconds < 1 || intervalSeconds < 1 || probes < 1 || userTimeoutMs < 0)
        socketraise::component(kErrInvalidArgument, "SetKeepAlive");
    if (const int err =
            sockets::setKeepAlive(m_core.fd, idleSeconds, intervalSeconds, probes, userTimeoutMs))
        socketraise::fromErrno(err, "SetKeepAlive");
}

void CSocketMaster::TakeInPending()
{
    // Respects a pause, so asking for pending data does not defeat the owner's back-pressure.
    if (m_core.state == sckConnected && !m_receiver.paused())
        m_receiver.receiveSome();
}

void CSocketMaster::SendData(const QVariant& data)
{
    // A UDP object gets its socket on the first send. If that fails, the call ends here without
    // raising an error itself.
    if (m_core.protocol == sckUDPProtocol && !m_core.ensureSocket(AF_INET))
        return;
    requireConnected(m_core.state, "SendData");
    QByteArray bytes;
    // Conversion comes before any sending, so an unsupported type raises without a byte being
    // queued.
    if (!variantbytes::variantBytes(data, bytes))
        socketraise::component(kErrUnsupportedType, "SendData");
    // Picks the QByteArray overload, which repeats the checks above and then sends.
    SendData(bytes);
}

void CSocketMaster::SendData(const QByteArray& data)
{
    if (m_core.protocol == sckUDPProtocol && !m_core.ensureSocket(AF_INET))
        return;
    requireConnected(m_core.state, "SendData");
    m_sender.send(data.constData(), static_cast<size_t>(data.size()));
}

QByteArray CSocketMaster::GetData()
{
    requireConnected(m_core.state, "GetData");
    return m_receiver.takeAll();
}

QByteArrayView CSocketMaster::ReceivedBytes() const
{
    // Errors here and in DiscardReceived carry the name GetData, so a handler cannot tell the
    // three calls apart by source.
    requireConnected(m_core.state, "GetData");
    return m_receiver.view();
}

void CSocketMaster::DiscardReceived(qsizetype count)
{
    requireConnected(m_core.state, "GetData");
    m_receiver.discard(count);
}

void CSocketMaster::GetData(QVariant& data, const QVariant& varType, const QVariant& maxLen)
{
    requireConnected(m_core.state, "GetData");
    // PeekData makes the same call with false; this flag is the only difference between taking the
    // bytes and leaving them.
    m_receiver.read(data, varType, maxLen, true, "GetData");
}

void CSocketMaster::PeekData(QVariant& data, const QVariant& varType, const QVariant& maxLen)
{
    requireConnected(m_core.state, "PeekData");
    m_receiver.read(data, varType, maxLen, false, "PeekData");
}

// ---- readiness ---------------------------------------------------------------------------------

void CSocketMaster::handleReadable()
{
    // The state is read at the moment of the event. After each call the method returns at once,
    // because the handlers run inside it may have destroyed the object.
    switch (m_core.state) {
    case sckListening:
        m_listener.acceptIncoming();
        return;
    case sckConnected:
        m_receiver.readable();
        return;
    case sckConnecting:
        return;  // the outcome arrives as write readiness
    default:
        // Nothing reads in this state; stop watching so readiness cannot spin the loop.
        modSocketMaster::SetReadNotification(m_core.fd, false);
        return;
    }
}

void CSocketMaster::handleWritable()
{
    if (m_core.state == sckConnecting) {
        // Bytes queued before the connection was up go out once it is.
        if (m_connector.complete())
            m_sender.sendQueued();
        return;
    }
    if (m_core.state == sckConnected) {
        m_sender.writable();
        return;
    }
    // Nothing is to be written in other states, and a writable socket left watched would wake the
    // loop again and again.
    modSocketMaster::SetWriteNotification(m_core.fd, false);
}

// ---- events ------------------------------------------------------------------------------------

template <typename Handler, typename... Args>
bool CSocketMaster::raiseEvent(const char* event, const Handler& handler, Args&&... args)
{
    // The handler may destroy this object or replace its own std::function: call a copy, and tell
    // the caller whether the object still exists afterwards.
    const std::shared_ptr<bool> alive = m_core.alive;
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
    // Read through the local pointer, since m_core may have been destroyed by the handler. Without
    // a handler the result is simply the current flag.
    return *alive;
}

bool CSocketMaster::raiseCloseSck() { return raiseEvent("CloseSck", onCloseSck); }

bool CSocketMaster::raiseConnect() { return raiseEvent("Connect", onConnect); }

bool CSocketMaster::raiseConnectionRequest(int requestID)
{
    return raiseEvent("ConnectionRequest", onConnectionRequest, requestID);
}

bool CSocketMaster::raiseDataArrival(int bytesTotal)
{
    return raiseEvent("DataArrival", onDataArrival, bytesTotal);
}

bool CSocketMaster::raiseError(int code, const QString& source)
{
    const QString description =
        code == kErrOutOfMemory ? ComponentErrorText(code) : ErrorDescription(code);
    bool cancelDisplay = true;
    // The code is narrowed to 16 bits, so handlers see large codes as negative: 40006 arrives as
    // 40006 - 65536 = -25530. cancelDisplay is passed by reference and starts true, so the error
    // is displayed only if a handler sets it to false.
    const bool alive = raiseEvent("Error", onError, static_cast<int16_t>(code), description, 0, source,
                                  QString(), 0, cancelDisplay);
    if (!cancelDisplay)
        modSocketMaster::ShowErrorDisplay(description, source);
    // From the handler call on, only locals are used, so this works even when the handler
    // destroyed the object.
    return alive;
}

bool CSocketMaster::raiseSendComplete() { return raiseEvent("SendComplete", onSendComplete); }

bool CSocketMaster::raiseSendProgress(int bytesSent, int bytesRemaining)
{
    return raiseEvent("SendProgress", onSendProgress, bytesSent, bytesRemaining);
}
