/*
 * Wraps the Linux socket calls so that callers get an errno as a result or through err and never
 * read the global themselves. Addresses going in pass from IpAddress through makeAddress to the
 * kernel's form; those coming back pass through toEndpoint and formatAddress to text. Interrupted
 * sends and receives are repeated here, while would-block results go back to the caller, who waits
 * for readiness.
 */
#include "socket/SocketsOps.h"

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace sockets {

namespace {

// Returns the length that bind and connect need for the family. Anything but AF_INET6 is written
// as IPv4, so the family must be set beforehand.
socklen_t makeAddress(const IpAddress& address, int port, sockaddr_storage& storage)
{
    std::memset(&storage, 0, sizeof storage);
    if (address.family == AF_INET6) {
        auto* addr = reinterpret_cast<sockaddr_in6*>(&storage);
        addr->sin6_family = AF_INET6;
        std::memcpy(&addr->sin6_addr, address.bytes, 16);
        // Only the port is swapped, as the address bytes are already in network order: 8080 is
        // 0x1F90 and is stored as 1F 90.
        addr->sin6_port = htons(static_cast<uint16_t>(port));
        addr->sin6_scope_id = address.scopeId;
        return sizeof(sockaddr_in6);
    }
    auto* addr = reinterpret_cast<sockaddr_in*>(&storage);
    addr->sin_family = AF_INET;
    std::memcpy(&addr->sin_addr, address.bytes, 4);
    addr->sin_port = htons(static_cast<uint16_t>(port));
    return sizeof(sockaddr_in);
}

// An unknown family leaves an empty address text and port 0.
Endpoint toEndpoint(const sockaddr_storage& storage)
{
    IpAddress address;
    int port = 0;
    if (storage.ss_family == AF_INET6) {
        const auto& addr = reinterpret_cast<const sockaddr_in6&>(storage);
        port = ntohs(addr.sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&addr.sin6_addr)) {
            // An IPv4 peer of a dual-stack socket: named as IPv4 everywhere above.
            address.family = AF_INET;
            // A mapped address holds its IPv4 part in bytes 12 to 15.
            std::memcpy(address.bytes, addr.sin6_addr.s6_addr + 12, 4);
        } else {
            address.family = AF_INET6;
            std::memcpy(address.bytes, &addr.sin6_addr, 16);
            address.scopeId = addr.sin6_scope_id;
        }
    } else if (storage.ss_family == AF_INET) {
        const auto& addr = reinterpret_cast<const sockaddr_in&>(storage);
        port = ntohs(addr.sin_port);
        address.family = AF_INET;
        std::memcpy(address.bytes, &addr.sin_addr, 4);
    }
    return Endpoint{formatAddress(address), port};
}

int setIntOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

} // namespace

// Tries IPv4 first, then IPv6. Results build up in a local value, so out stays unchanged when the
// text is refused.
bool parseAddress(const QString& text, IpAddress& out)
{
    QString body = text;
    if (body.startsWith(QLatin1Char('[')) && body.endsWith(QLatin1Char(']')))
        body = body.mid(1, body.size() - 2);
    if (body.isEmpty())
        return false;
    IpAddress parsed;
    const QByteArray latin = body.toLatin1();
    if (::inet_pton(AF_INET, latin.constData(), parsed.bytes) == 1) {
        parsed.family = AF_INET;
        out = parsed;
        return true;
    }
    // "fe80::1%eth0": the zone names the interface of a link-local address.
    const qsizetype percent = body.indexOf(QLatin1Char('%'));
    const QByteArray host = percent < 0 ? latin : latin.left(percent);
    if (::inet_pton(AF_INET6, host.constData(), parsed.bytes) != 1)
        return false;
    if (percent >= 0) {
        // A zone of digits is the interface index itself, and any other zone is looked up by name.
        // Index 0 means no interface, so an unknown name, an empty zone and "%0" are all refused.
        const QByteArray zone = latin.mid(percent + 1);
        bool numeric = false;
        const uint index = zone.toUInt(&numeric);
        parsed.scopeId = numeric ? index : ::if_nametoindex(zone.constData());
        if (parsed.scopeId == 0)
            return false;
    }
    parsed.family = AF_INET6;
    out = parsed;
    return true;
}

QString formatAddress(const IpAddress& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.family != AF_INET && address.family != AF_INET6)
        return {};
    ::inet_ntop(address.family, address.bytes, text, sizeof text);
    QString result = QString::fromLatin1(text);
    if (address.family == AF_INET6 && address.scopeId != 0) {
        char name[IF_NAMESIZE] = {};
        // If the interface has no name any more, its number is written instead, which parseAddress
        // also accepts.
        result += QLatin1Char('%') + (::if_indextoname(address.scopeId, name)
                                          ? QString::fromLatin1(name)
                                          : QString::number(address.scopeId));
    }
    return result;
}

IpAddress anyAddress(int family)
{
    IpAddress address;
    address.family = family;  // all bytes zero: INADDR_ANY or in6addr_any
    return address;
}

int createTcp(int family, int& err)
{
    // Both flags are set in the creating call, so no other thread can fork and exec while the
    // descriptor is still inheritable.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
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

int socketFamily(int fd)
{
    int family = 0;
    socklen_t len = sizeof family;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &len) != 0)
        return 0;
    return family;
}

int bindTo(int fd, const IpAddress& address, int port)
{
    sockaddr_storage storage;
    const socklen_t len = makeAddress(address, port, storage);
    // Port 0 lets the kernel choose a free port; localEndpoint then tells which.
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&storage), len) == 0 ? 0 : errno;
}

int listenOn(int fd, int backlog)
{
    return ::listen(fd, backlog) == 0 ? 0 : errno;
}

int acceptFrom(int fd, Endpoint& peer, int& err)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so both flags
    // are asked for again.
    const int conn =
        ::accept4(fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    err = conn < 0 ? errno : 0;
    if (conn >= 0)
        peer = toEndpoint(addr);
    return conn;
}

int connectTo(int fd, const IpAddress& address, int port)
{
    sockaddr_storage storage;
    const socklen_t len = makeAddress(address, port, storage);
    // After EINPROGRESS the outcome is known once the socket turns writable; pendingError then
    // reads it.
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&storage), len) == 0 ? 0 : errno;
}

ssize_t sendSome(int fd, const char* data, size_t len, int& err)
{
    ssize_t n;
    do {
        // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
        // process by default; with it the call fails with EPIPE. The result may be less than len.
        n = ::send(fd, data, len, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    err = n < 0 ? errno : 0;
    return n;
}

// The length must be above 0: a zero-length read also returns 0 and would look like the end of the
// stream.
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
    // Reading SO_ERROR also clears it, so a second call returns 0 unless a new error came up. If
    // the query itself fails, its own errno is returned instead.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &len) != 0)
        return errno;
    return value;
}

long long unacknowledgedBytes(int fd)
{
    int value = 0;
    return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &value) == 0 ? value : -1;
}

int bufferSizes(int fd, int& receiveSize, int& sendSize)
{
    socklen_t len = sizeof receiveSize;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveSize, &len) != 0)
        return errno;
    // The call overwrites len, so it is set again. A failure here leaves receiveSize already
    // updated.
    len = sizeof sendSize;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendSize, &len) != 0)
        return errno;
    return 0;
}

int localEndpoint(int fd, Endpoint& local)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return errno;
    local = toEndpoint(addr);
    return 0;
}

int peerEndpoint(int fd, Endpoint& peer)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return errno;
    peer = toEndpoint(addr);
    return 0;
}

// Must come before bind to have effect; it lets a port be bound again while old connections on it
// are in TIME_WAIT.
int setReuseAddress(int fd)
{
    return setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

// Must come before bind, as Linux refuses the change on a bound socket.
int setV6Only(int fd, bool v6Only)
{
    return setIntOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, v6Only ? 1 : 0);
}

// With 60 s idle, a 10 s interval and 5 probes, a silent peer is given up after about 60 + 5 * 10
// = 110 s. A user timeout other than 0 overrides the probe count in that decision, and also limits
// how long sent data may stay unacknowledged. The first failing option ends the call, with the
// earlier ones left set.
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
    // A truncated name may come back without a terminator; the zeroed last byte, kept out of the
    // size passed, supplies it.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return errno;
    name = QString::fromLocal8Bit(buffer);
    return 0;
}

} // namespace sockets
