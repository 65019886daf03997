#include "socket/SocketConnector.h"

#include "socket/ErrorTable.h"
#include "socket/SocketCore.h"
#include "socket/SocketError.h"
#include "socket/SocketRaise.h"
#include "socket/SocketsOps.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>

void SocketConnector::connect(const QVariant& remoteHost, const QVariant& remotePort)
{
    SocketCore& core = m_core;
    if (core.state != sckClosed)
        socketraise::component(kErrInvalidOperation, "Connect");
    int port = core.remotePort;
    if (remotePort.isValid())
        port = socketraise::checkedPort(remotePort, 1, "Connect");
    else if (port < 1 || port > 65535)
        socketraise::component(kErrInvalidArgument, "Connect");
    if (remoteHost.isValid())
        core.remoteHost = remoteHost.toString();
    core.remotePort = port;

    if (!core.ensureSocket())
        return;
    // Binding ahead of the connect is only needed for a chosen local port; otherwise the system
    // picks the port as it connects, which leaves ports in TIME_WAIT usable for new connections.
    if (core.requestedLocalPort != 0)
        core.bind(QVariant(), QVariant(), false);

    uint32_t address = 0;
    if (sockets::parseIPv4(core.remoteHost, address)) {
        connectTo(core.remoteHost, false);
        return;
    }
    core.state = sckResolvingHost;
    m_lookupId = modSocketMaster::StartLookup(
        core.remoteHost, [this](int id, int code, const QString& found) { lookupDone(id, code, found); });
}

void SocketConnector::cancelLookup()
{
    if (m_lookupId != -1) {
        modSocketMaster::CancelLookup(m_lookupId);
        m_lookupId = -1;
    }
}

void SocketConnector::lookupDone(int lookupId, int errorCode, const QString& address)
{
    if (lookupId != m_lookupId)
        return;
    m_lookupId = -1;
    if (m_core.state != sckResolvingHost)
        return;
    if (errorCode != 0) {
        m_core.fail(errorCode, "ConnectToIP");
        return;
    }
    m_core.state = sckHostResolved;
    connectTo(address, true);
}

void SocketConnector::connectTo(const QString& address, bool fromLookup)
{
    SocketCore& core = m_core;
    core.state = sckConnecting;
    uint32_t target = 0;
    sockets::parseIPv4(address, target);
    const int err = sockets::connectTo(core.fd, target, core.remotePort);
    if (err == 0 || err == EINPROGRESS) {
        // Completion (or failure) shows as write readiness.
        modSocketMaster::SetWriteNotification(core.fd, true);
        return;
    }
    const int code = SocketCodeFromErrno(err);
    if (err == ECONNREFUSED || err == ENETUNREACH || err == EHOSTUNREACH || err == ETIMEDOUT) {
        // The connection attempt itself failed at once: report it as its completion notice would,
        // from the event loop, so the owner sees the same event whichever way the system answered.
        const std::weak_ptr<bool> alive = core.alive;
        const unsigned generation = core.generation;
        QTimer::singleShot(0, QCoreApplication::instance(), [this, alive, generation, code] {
            const auto lock = alive.lock();
            if (!lock || !*lock || m_core.generation != generation || m_core.state != sckConnecting)
                return;
            m_core.fail(code, "PostSocket");
        });
        return;
    }
    if (err == EADDRNOTAVAIL && !fromLookup) {
        core.state = sckError;
        core.stopNotifications();
        throw SocketError(code, socketraise::sourceOf("ConnectToIP"), ErrorDescription(code));
    }
    core.fail(code, "ConnectToIP");
}

bool SocketConnector::complete()
{
    SocketCore& core = m_core;
    modSocketMaster::SetWriteNotification(core.fd, false);
    if (const int err = sockets::pendingError(core.fd)) {
        core.fail(SocketCodeFromErrno(err), "PostSocket");
        return false;
    }
    sockets::Endpoint local;
    sockets::Endpoint peer;
    if (sockets::localEndpoint(core.fd, local) == 0) {
        core.boundLocalPort = local.port;
        core.localIP = local.address;
    }
    if (sockets::peerEndpoint(core.fd, peer) == 0) {
        core.remotePort = peer.port;
        core.remoteHostIP = peer.address;
    }
    core.remoteHost.clear();
    core.state = sckConnected;
    // An unconnected socket reads as hung up, so the read watch may have been stopped while the
    // host name was looked up.
    modSocketMaster::SetReadNotification(core.fd, true);
    const unsigned generation = core.generation;
    return core.events.raiseConnect() && core.stillConnected(generation);
}
