#include "socket/SocketCore.h"

#include "socket/ErrorTable.h"
#include "socket/SocketError.h"
#include "socket/SocketRaise.h"
#include "socket/SocketsOps.h"

#include <QHostAddress>
#include <QHostInfo>

#include <sys/socket.h>

namespace {

// A local address given by name: its first IPv4 address, else its first IPv6 address.
bool resolveLocal(const QString& name, sockets::IpAddress& out)
{
    const QList<QHostAddress> found = QHostInfo::fromName(name).addresses();
    for (const int family : {AF_INET, AF_INET6}) {
        for (const QHostAddress& candidate : found) {
            sockets::IpAddress address;
            if (sockets::parseAddress(candidate.toString(), address) && address.family == family) {
                out = address;
                return true;
            }
        }
    }
    return false;
}

bool isAnyIPv6(const sockets::IpAddress& address)
{
    if (address.family != AF_INET6)
        return false;
    for (const uint8_t byte : address.bytes) {
        if (byte != 0)
            return false;
    }
    return true;
}

} // namespace

SocketCore::SocketCore(SocketEvents& events, modSocketMaster::ReadyCallback onReadable,
                       modSocketMaster::ReadyCallback onWritable)
    : events(events), onReadable(std::move(onReadable)), onWritable(std::move(onWritable))
{
}

int SocketCore::openSocket(int family)
{
    if (fd != -1) {
        if (sockets::socketFamily(fd) == family)
            return 0;
        closeSocket();
    }
    int err = 0;
    const int created = sockets::createTcp(family, err);
    if (created < 0)
        return err;
    int receiveSize = 0;
    int sendSize = 0;
    if (const int optErr = sockets::bufferSizes(created, receiveSize, sendSize)) {
        sockets::closeSocket(created);
        return optErr;
    }
    ++generation;
    fd = created;
    recvSize = sockets::ioSize(receiveSize);
    this->sendSize = sockets::ioSize(sendSize);
    modSocketMaster::RegisterSocket(fd, onReadable, onWritable);
    return 0;
}

bool SocketCore::ensureSocket(int family)
{
    if (fd != -1 && sockets::socketFamily(fd) == family)
        return true;
    if (protocol == sckUDPProtocol) {
        // Datagram mode is not offered: refuse it the way the system refuses an unknown protocol.
        state = sckError;
        events.raiseError(kErrProtocolNotSupported, socketraise::sourceOf("SocketExists"));
        return false;
    }
    if (const int err = openSocket(family)) {
        state = sckError;
        events.raiseError(SocketCodeFromErrno(err), socketraise::sourceOf("SocketExists"));
        return false;
    }
    return true;
}

bool SocketCore::bind(const QVariant& localPort, const QVariant& localIP, bool reuseAddress)
{
    if (state == sckOpen)
        return true;
    const int port = localPort.isValid() ? socketraise::checkedPort(localPort, 0, "BindInternal")
                                          : requestedLocalPort;
    const QString ip = localIP.isValid() ? localIP.toString().trimmed() : QString();
    sockets::IpAddress address;
    if (ip.isEmpty()) {
        // Every local address: of the socket's family when it has one (made for a connection),
        // else IPv6 and IPv4 together.
        address = sockets::anyAddress(fd != -1 ? sockets::socketFamily(fd) : AF_INET6);
    } else if (!sockets::parseAddress(ip, address) && !resolveLocal(ip, address)) {
        throw SocketError(kErrInvalidArgument, socketraise::sourceOf("BindInternal"),
                          InvalidArgumentText());
    }
    if (isAnyIPv6(address) && protocol == sckTCPProtocol &&
        (openSocket(AF_INET6) != 0 || sockets::setV6Only(fd, false) != 0)) {
        // No IPv6 here, or no IPv4 on an IPv6 socket: every IPv4 address then.
        address = sockets::anyAddress(AF_INET);
    }
    if (!ensureSocket(address.family))
        return false;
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
    return true;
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
