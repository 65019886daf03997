// The connecting side of a socket object: checks Connect's arguments, looks the host name up, starts
// the connection and completes it when the system reports the outcome. A name with several
// addresses (IPv6 and IPv4) is tried address after address, in the resolver's order, until one
// answers; the failure of the last one is reported. Part of CSocketMaster; loop thread only.
#pragma once

#include "socket/SocketsOps.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct SocketCore;

class SocketConnector {
public:
    explicit SocketConnector(SocketCore& core) : m_core(core) {}
    ~SocketConnector() { cancelLookup(); }
    SocketConnector(const SocketConnector&) = delete;
    SocketConnector& operator=(const SocketConnector&) = delete;

    void connect(const QVariant& remoteHost, const QVariant& remotePort);
    // The descriptor is writable while connecting: the connection is up or has failed. True when
    // it is up, Connect was raised and the connection is still the object's.
    bool complete();
    void cancelLookup();

private:
    void lookupDone(int lookupId, int errorCode, const QStringList& addresses);
    // Starts a connection to the next address to try.
    void attempt();
    // An attempt failed with errno `err`: the next address, else the failure reported.
    void attemptFailed(int err);

    SocketCore& m_core;
    int m_lookupId = -1;
    bool m_fromLookup = false;
    bool m_socketUsed = false;  // a connect was started on the current socket
    QList<sockets::IpAddress> m_candidates;  // addresses not tried yet
};
