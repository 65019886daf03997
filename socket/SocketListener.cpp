#include "socket/SocketListener.h"

#include "socket/AcceptQueue.h"
#include "socket/ErrorTable.h"
#include "socket/PendingConnection.h"
#include "socket/SocketCore.h"
#include "socket/SocketRaise.h"
#include "socket/SocketReceiver.h"
#include "socket/SocketsOps.h"

#include <cerrno>

#include <sys/socket.h>

namespace {
constexpr int kListenBacklog = SOMAXCONN; // a burst of connections waits in the kernel, not for a SYN retry
}

void SocketListener::bind(const QVariant& localPort, const QVariant& localIP)
{
    if (m_core.state != sckClosed)
        socketraise::component(kErrInvalidOperation, "Bind");
    if (m_core.bind(localPort, localIP, true))
        m_core.state = sckOpen;
}

void SocketListener::listen()
{
    SocketCore& core = m_core;
    if (core.state != sckClosed && core.state != sckOpen)
        socketraise::component(kErrInvalidOperation, "Listen");
    if (!core.bind(QVariant(), QVariant(), true))
        return;
    if (const int err = sockets::listenOn(core.fd, kListenBacklog))
        socketraise::fromErrno(err, "Listen");
    core.state = sckListening;
    // A bound socket reads as hung up, so its read watch may have been stopped while it waited.
    modSocketMaster::SetReadNotification(core.fd, true);
}

void SocketListener::acceptIncoming()
{
    SocketCore& core = m_core;
    sockets::Endpoint peer;
    int err = 0;
    const int fd = sockets::acceptFrom(core.fd, peer, err);
    if (fd < 0) {
        // A request the peer gave up before we took it, or a spurious wake-up: nothing to report.
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED || err == EPROTO)
            return;
        core.fail(SocketCodeFromErrno(err), "PostSocket");
        return;
    }
    AcceptQueue::Add(std::make_unique<PendingConnection>(fd));

    // While the handler runs, the listener's remote properties describe the caller.
    const int savedPort = core.remotePort;
    const QString savedIP = core.remoteHostIP;
    const QString savedHost = core.remoteHost;
    core.remotePort = peer.port;
    core.remoteHostIP = peer.address;
    core.remoteHost = peer.address;
    const bool alive = core.events.raiseConnectionRequest(fd);
    // Nobody took it: close it now. Done by the queue so it happens even if this object is gone.
    AcceptQueue::Drop(fd);
    if (!alive || core.state != sckListening)
        return;
    core.remotePort = savedPort;
    core.remoteHostIP = savedIP;
    core.remoteHost = savedHost;
}

void SocketListener::accept(int requestID, SocketReceiver& receiver)
{
    SocketCore& core = m_core;
    if (core.state != sckClosed)
        socketraise::component(kErrInvalidOperation, "Accept");
    // Only a connection offered by ConnectionRequest can be taken: any other number could name a
    // descriptor that belongs to something else.
    std::unique_ptr<PendingConnection> pending = AcceptQueue::Take(requestID);
    if (!pending)
        socketraise::component(kErrWrongState, "Accept");
    core.clearConnection();
    receiver.clear();
    const unsigned generation = core.generation;
    core.protocol = sckTCPProtocol;
    core.recvSize = pending->receiveSize();
    core.sendSize = pending->sendSize();
    core.boundLocalPort = pending->local().port;
    core.localIP = pending->local().address;
    core.remotePort = pending->peer().port;
    core.remoteHostIP = pending->peer().address;
    receiver.takeOver(pending->received());
    const bool peerClosed = pending->peerClosed();
    const int pendingError = pending->error();
    // The descriptor stays registered; from now on its readiness comes here.
    core.adopt(pending->release());
    pending.reset();
    core.state = sckConnected;
    modSocketMaster::SetReadNotification(core.fd, !peerClosed && pendingError == 0);
    modSocketMaster::SetWriteNotification(core.fd, false);

    if (!receiver.empty() && !core.events.raiseDataArrival(receiver.bytesReceived()))
        return;
    if (!core.stillConnected(generation))
        return;
    if (pendingError != 0) {
        core.state = sckError;
        core.events.raiseError(pendingError, socketraise::sourceOf("PostSocket"));
    } else if (peerClosed) {
        core.state = sckClosing;
        core.events.raiseCloseSck();
    }
}
