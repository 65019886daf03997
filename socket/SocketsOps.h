// Every POSIX socket call of the component, in one place: nothing else in the program touches a
// socket descriptor. Each call returns 0 (or the result) on success and reports the failing errno
// through `err`; descriptors are always non-blocking and close-on-exec. Any thread; no state.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace sockets {

// An IPv4 or IPv6 address in network order.
struct IpAddress {
    int family = 0;  // AF_INET or AF_INET6; 0 for none
    uint8_t bytes[16] = {};  // the first 4 for IPv4
    uint32_t scopeId = 0;    // the interface of an IPv6 link-local address
};

struct Endpoint {
    // Dotted IPv4 or IPv6 text; an IPv4 peer of a dual-stack socket (::ffff:a.b.c.d) in its IPv4 form.
    QString address;
    int port = 0;
};

// Parses "a.b.c.d", or an IPv6 address with or without brackets and with an optional %zone.
bool parseAddress(const QString& text, IpAddress& out);
QString formatAddress(const IpAddress& address);
// All local addresses of the family (0.0.0.0 or ::).
IpAddress anyAddress(int family);

// A non-blocking, close-on-exec stream socket of the family (AF_INET or AF_INET6), or -1.
int createTcp(int family, int& err);
// Closes the descriptor; 0 or the errno of the failure (the descriptor is released either way).
int closeSocket(int fd);
// The address family of the socket, or 0.
int socketFamily(int fd);

int bindTo(int fd, const IpAddress& address, int port);
int listenOn(int fd, int backlog);
// Accepts one connection as a non-blocking, close-on-exec descriptor, or -1 with err set.
int acceptFrom(int fd, Endpoint& peer, int& err);
// Starts a non-blocking connect; 0 when done at once, else the errno (EINPROGRESS while pending).
int connectTo(int fd, const IpAddress& address, int port);

// Bytes handed over / read, or -1 with err set. 0 from receive means end of stream.
ssize_t sendSome(int fd, const char* data, size_t len, int& err);
ssize_t receiveSome(int fd, char* data, size_t len, int& err);

// The pending error of the socket (SO_ERROR), 0 when none.
int pendingError(int fd);
// Bytes in the socket's send queue that the peer has not acknowledged yet; -1 when unknown.
long long unacknowledgedBytes(int fd);
int bufferSizes(int fd, int& receiveSize, int& sendSize);
int localEndpoint(int fd, Endpoint& local);
int peerEndpoint(int fd, Endpoint& peer);

int setReuseAddress(int fd);
// IPV6_V6ONLY: whether an IPv6 socket takes IPv6 only, or IPv4 (as ::ffff:a.b.c.d) too.
int setV6Only(int fd, bool v6Only);
int setKeepAlive(int fd, int idleSeconds, int intervalSeconds, int probes, int userTimeoutMs);

// This computer's host name.
int hostName(QString& name);

// Bytes asked of one send or receive call: at least 256 KB. The sizes the system reports when a socket
// is made (16 KB for sending on Linux) are far below what autotuning lets it take later, and small
// calls cost a notification each.
inline int ioSize(int reported)
{
    constexpr int kMinIoSize = 256 * 1024;
    return reported > kMinIoSize ? reported : kMinIoSize;
}

} // namespace sockets
