// Every POSIX socket call of the component, in one place: nothing else in the program touches a
// socket descriptor. Each call returns 0 (or the result) on success and reports the failing errno
// through `err`; descriptors are always non-blocking and close-on-exec. Any thread; no state.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace sockets {

struct Endpoint {
    QString address;  // dotted IPv4
    int port = 0;
};

// A non-blocking, close-on-exec IPv4 stream socket, or -1.
int createTcp(int& err);
// Closes the descriptor; 0 or the errno of the failure (the descriptor is released either way).
int closeSocket(int fd);

// Parses a strict dotted IPv4 address ("a.b.c.d") into network order.
bool parseIPv4(const QString& text, uint32_t& networkOrder);
QString formatIPv4(uint32_t networkOrder);

int bindTo(int fd, uint32_t addressNetworkOrder, int port);
int listenOn(int fd, int backlog);
// Accepts one connection as a non-blocking, close-on-exec descriptor, or -1 with err set.
int acceptFrom(int fd, Endpoint& peer, int& err);
// Starts a non-blocking connect; 0 when done at once, else the errno (EINPROGRESS while pending).
int connectTo(int fd, uint32_t addressNetworkOrder, int port);

// Bytes handed over / read, or -1 with err set. 0 from receive means end of stream.
ssize_t sendSome(int fd, const char* data, size_t len, int& err);
ssize_t receiveSome(int fd, char* data, size_t len, int& err);

// The pending error of the socket (SO_ERROR), 0 when none.
int pendingError(int fd);
int bufferSizes(int fd, int& receiveSize, int& sendSize);
int localEndpoint(int fd, Endpoint& local);
int peerEndpoint(int fd, Endpoint& peer);

int setReuseAddress(int fd);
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
