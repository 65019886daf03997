// What the parts of one socket object share: the descriptor and state, the addresses and ports
// (the properties), the generation that changes whenever the socket is closed or replaced, and the
// way back to the object's events. Owned by CSocketMaster; loop thread only.
#pragma once

#include "socket/SocketEvents.h"
#include "socket/SocketState.h"
#include "socket/modSocketMaster.h"

#include <QString>
#include <QVariant>

#include <climits>
#include <cstddef>
#include <memory>

struct SocketCore {
    SocketCore(SocketEvents& events, modSocketMaster::ReadyCallback onReadable,
               modSocketMaster::ReadyCallback onWritable);

    SocketEvents& events;
    // What the object does when its descriptor is readable or writable.
    const modSocketMaster::ReadyCallback onReadable;
    const modSocketMaster::ReadyCallback onWritable;

    // False once the object is destroyed: a deferred call checks it before touching anything.
    const std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    int fd = -1;
    int state = sckClosed;
    int protocol = sckTCPProtocol;
    unsigned generation = 0;

    QString remoteHost;     // the name or address to connect to; emptied once connected
    QString remoteHostIP;   // the peer's address while connected
    int remotePort = 0;
    int requestedLocalPort = 0;
    int boundLocalPort = 0;  // the port in use; 0 when none
    QString localIP;         // the connection's local address
    QString tag;

    int recvSize = 0;  // bytes asked of one receive call
    int sendSize = 0;  // largest piece handed to one send call

    // Whether the connection of that generation is still the one up.
    bool stillConnected(unsigned connectionGeneration) const
    {
        return generation == connectionGeneration && state == sckConnected;
    }

    // Creates a socket of the family (AF_INET or AF_INET6) unless there is one; an unused socket of
    // the other family is replaced. An Error event and false when that fails.
    bool ensureSocket(int family);
    // As ensureSocket, without events: 0 or the errno of the failure.
    int openSocket(int family);
    // Binds to the given port (else the requested one) on the given address (else every local
    // address: IPv6 and IPv4 on one socket where the system allows, else IPv4), creating the socket
    // of the address's family first; keeps the port the system gave. False when the socket could not
    // be made (an Error event was raised).
    bool bind(const QVariant& localPort, const QVariant& localIP, bool reuseAddress);
    // Takes over an accepted descriptor that is already registered.
    void adopt(int acceptedFd);
    // Closes the socket, if any; the errno of a failed close, else 0.
    int closeSocket();
    // Forgets the connection's addresses; the generation moves on.
    void clearConnection();

    void stopNotifications();
    // A failure found while handling a notification: state 9, nothing more watched, the Error event.
    // Returns whether the object still exists.
    bool fail(int code, const char* procedure);
};

inline int clampToInt(size_t n)
{
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}
