#include "socket/SocketsOps.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

namespace sockets {

namespace {

sockaddr_in makeAddress(uint32_t addressNetworkOrder, int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = addressNetworkOrder;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

Endpoint toEndpoint(const sockaddr_in& addr)
{
    return Endpoint{formatIPv4(addr.sin_addr.s_addr), ntohs(addr.sin_port)};
}

int setIntOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

} // namespace

int createTcp(int& err)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    err = fd < 0 ? errno : 0;
    return fd;
}

int closeSocket(int fd)
{
    // On Linux the descriptor is gone even when close reports EINTR: never retry.
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

bool parseIPv4(const QString& text, uint32_t& networkOrder)
{
    const QByteArray bytes = text.toLatin1();
    in_addr addr{};
    if (text.isEmpty() || ::inet_pton(AF_INET, bytes.constData(), &addr) != 1)
        return false;
    networkOrder = addr.s_addr;
    return true;
}

QString formatIPv4(uint32_t networkOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr addr{};
    addr.s_addr = networkOrder;
    ::inet_ntop(AF_INET, &addr, text, sizeof text);
    return QString::fromLatin1(text);
}

int bindTo(int fd, uint32_t addressNetworkOrder, int port)
{
    const sockaddr_in addr = makeAddress(addressNetworkOrder, port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

int listenOn(int fd, int backlog)
{
    return ::listen(fd, backlog) == 0 ? 0 : errno;
}

int acceptFrom(int fd, Endpoint& peer, int& err)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    const int conn =
        ::accept4(fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    err = conn < 0 ? errno : 0;
    if (conn >= 0)
        peer = toEndpoint(addr);
    return conn;
}

int connectTo(int fd, uint32_t addressNetworkOrder, int port)
{
    const sockaddr_in addr = makeAddress(addressNetworkOrder, port);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

ssize_t sendSome(int fd, const char* data, size_t len, int& err)
{
    ssize_t n;
    do {
        n = ::send(fd, data, len, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    err = n < 0 ? errno : 0;
    return n;
}

ssize_t receiveSome(int fd, char* data, size_t len, int& err)
{
    ssize_t n;
    do {
        n = ::recv(fd, data, len, 0);
    } while (n < 0 && errno == EINTR);
    err = n < 0 ? errno : 0;
    return n;
}

int pendingError(int fd)
{
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &len) != 0)
        return errno;
    return value;
}

int bufferSizes(int fd, int& receiveSize, int& sendSize)
{
    socklen_t len = sizeof receiveSize;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveSize, &len) != 0)
        return errno;
    len = sizeof sendSize;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendSize, &len) != 0)
        return errno;
    return 0;
}

int localEndpoint(int fd, Endpoint& local)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return errno;
    local = toEndpoint(addr);
    return 0;
}

int peerEndpoint(int fd, Endpoint& peer)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return errno;
    peer = toEndpoint(addr);
    return 0;
}

int setReuseAddress(int fd)
{
    return setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

int setKeepAlive(int fd, int idleSeconds, int intervalSeconds, int probes, int userTimeoutMs)
{
    if (int err = setIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1))
        return err;
    if (int err = setIntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, idleSeconds))
        return err;
    if (int err = setIntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, intervalSeconds))
        return err;
    if (int err = setIntOption(fd, IPPROTO_TCP, TCP_KEEPCNT, probes))
        return err;
    return setIntOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, userTimeoutMs);
}

int hostName(QString& name)
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return errno;
    name = QString::fromLocal8Bit(buffer);
    return 0;
}

} // namespace sockets
