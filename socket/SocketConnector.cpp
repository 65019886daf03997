#include "socket/SocketConnector.h"

#include "socket/ErrorTable.h"
#include "socket/SocketCore.h"
#include "socket/SocketError.h"
#include "socket/SocketRaise.h"
#include "socket/SocketsOps.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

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

    // The socket of a name's address is made once the name is resolved; until then an IPv4 one.
    sockets::IpAddress literal;
    const bool isLiteral = sockets::parseAddress(core.remoteHost, literal);
    if (!core.ensureSocket(isLiteral ? literal.family : AF_INET))
        return;
    // Binding ahead of the connect is only needed for a chosen local port; otherwise the system
    // picks the port as it connects, which leaves ports in TIME_WAIT usable for new connections.
    if (core.requestedLocalPort != 0)
        core.bind(QVariant(), QVariant(), false);

    m_candidates.clear();
    m_fromLookup = false;
    m_socketUsed = false;
    if (isLiteral) {
        m_candidates.append(literal);
        attempt();
        return;
    }
    core.state = sckResolvingHost;
    m_lookupId = modSocketMaster::StartLookup(
        core.remoteHost,
        [this](int id, int code, const QStringList& found) { lookupDone(id, code, found); });
}

void SocketConnector::cancelLookup()
{
    if (m_lookupId != -1) {
        modSocketMaster::CancelLookup(m_lookupId);
        m_lookupId = -1;
    }
}

void SocketConnector::lookupDone(int lookupId, int errorCode, const QStringList& addresses)
{
    if (lookupId != m_lookupId)
        return;
    m_lookupId = -1;
    if (m_core.state != sckResolvingHost)
        return;
    for (const QString& text : addresses) {
        sockets::IpAddress address;
        if (sockets::parseAddress(text, address))
            m_candidates.append(address);
    }
    if (errorCode == 0 && m_candidates.isEmpty())
        errorCode = kErrNoData;
    if (errorCode != 0) {
        m_core.fail(errorCode, "ConnectToIP");
        return;
    }
    m_core.state = sckHostResolved;
    m_fromLookup = true;
    attempt();
}

void SocketConnector::attempt()
{
    SocketCore& core = m_core;
    const sockets::IpAddress address = m_candidates.takeFirst();
    core.state = sckConnecting;
    if (m_socketUsed || sockets::socketFamily(core.fd) != address.family) {
        // A fresh socket of the address's family for each further attempt.
        core.closeSocket();
        if (const int err = core.openSocket(address.family)) {
            attemptFailed(err);
            return;
        }
        if (core.requestedLocalPort != 0) {
            try {
                core.bind(QVariant(), QVariant(), false);
            } catch (const SocketError& e) {
                if (m_candidates.isEmpty())
                    core.fail(e.number(), "BindInternal");
                else
                    attempt();
                return;
            }
        }
    }
    m_socketUsed = true;
    const int err = sockets::connectTo(core.fd, address, core.remotePort);
    if (err == 0 || err == EINPROGRESS) {
        // Completion (or failure) shows as write readiness.
        modSocketMaster::SetWriteNotification(core.fd, true);
        return;
    }
    attemptFailed(err);
}

void SocketConnector::attemptFailed(int err)
{
    SocketCore& core = m_core;
    const int code = SocketCodeFromErrno(err);
    if (!m_candidates.isEmpty()) {
        attempt();
        return;
    }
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
    if (err == EADDRNOTAVAIL && !m_fromLookup) {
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
        if (m_candidates.isEmpty())
            core.fail(SocketCodeFromErrno(err), "PostSocket");
        else
            attempt();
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
