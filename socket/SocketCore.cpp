#include "socket/SocketCore.h"

#include "socket/ErrorTable.h"
#include "socket/SocketError.h"
#include "socket/SocketRaise.h"
#include "socket/SocketsOps.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {

QString firstIPv4Of(const QString& name)
{
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return {};
}

} // namespace

SocketCore::SocketCore(SocketEvents& events, modSocketMaster::ReadyCallback onReadable,
                       modSocketMaster::ReadyCallback onWritable)
    : events(events), onReadable(std::move(onReadable)), onWritable(std::move(onWritable))
{
}

bool SocketCore::ensureSocket()
{
    if (fd != -1)
        return true;
    if (protocol == sckUDPProtocol) {
        // Datagram mode is not offered: refuse it the way the system refuses an unknown protocol.
        state = sckError;
        events.raiseError(kErrProtocolNotSupported, socketraise::sourceOf("SocketExists"));
        return false;
    }
    int err = 0;
    const int created = sockets::createTcp(err);
    if (created < 0) {
        state = sckError;
        events.raiseError(SocketCodeFromErrno(err), socketraise::sourceOf("SocketExists"));
        return false;
    }
    int receiveSize = 0;
    int sendSize = 0;
    if (const int optErr = sockets::bufferSizes(created, receiveSize, sendSize)) {
        sockets::closeSocket(created);
        socketraise::fromErrno(optErr, "ProcessOptions");
    }
    ++generation;
    fd = created;
    recvSize = sockets::ioSize(receiveSize);
    this->sendSize = sockets::ioSize(sendSize);
    modSocketMaster::RegisterSocket(fd, onReadable, onWritable);
    return true;
}

void SocketCore::bind(const QVariant& localPort, const QVariant& localIP, bool reuseAddress)
{
    if (state == sckOpen)
        return;
    const int port = localPort.isValid() ? socketraise::checkedPort(localPort, 0, "BindInternal")
                                          : requestedLocalPort;
    uint32_t address = 0;  // all local addresses
    const QString ip = localIP.isValid() ? localIP.toString().trimmed() : QString();
    if (!ip.isEmpty() && !sockets::parseIPv4(ip, address)) {
        const QString resolved = firstIPv4Of(ip);
        if (resolved.isEmpty() || !sockets::parseIPv4(resolved, address))
            throw SocketError(kErrInvalidArgument, socketraise::sourceOf("BindInternal"),
                              InvalidArgumentText());
    }
    if (reuseAddress) {
        // A restarted server must not fail with "address already in use" while old connections of
        // its previous run linger in TIME_WAIT.
        if (const int err = sockets::setReuseAddress(fd))
            socketraise::fromErrno(err, "BindInternal");
    }
    if (const int err = sockets::bindTo(fd, address, port))
        socketraise::fromErrno(err, "BindInternal");
    sockets::Endpoint local;
    if (const int err = sockets::localEndpoint(fd, local))
        socketraise::fromErrno(err, "BindInternal");
    boundLocalPort = local.port;
}

void SocketCore::adopt(int acceptedFd)
{
    if (fd != -1)
        closeSocket();  // a socket left over from a failed bind in state 0 is replaced
    fd = acceptedFd;
    modSocketMaster::SetSocketCallbacks(fd, onReadable, onWritable);
}

int SocketCore::closeSocket()
{
    if (fd == -1)
        return 0;
    const int closing = fd;
    modSocketMaster::UnregisterSocket(closing);
    fd = -1;
    return sockets::closeSocket(closing);
}

void SocketCore::clearConnection()
{
    ++generation;
    boundLocalPort = 0;
    remoteHostIP.clear();
    localIP.clear();
    recvSize = 0;
    sendSize = 0;
}

void SocketCore::stopNotifications()
{
    if (fd == -1)
        return;
    modSocketMaster::SetReadNotification(fd, false);
    modSocketMaster::SetWriteNotification(fd, false);
}

bool SocketCore::fail(int code, const char* procedure)
{
    state = sckError;
    stopNotifications();
    return events.raiseError(code, socketraise::sourceOf(procedure));
}
