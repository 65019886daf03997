// The connecting side of a socket object: checks Connect's arguments, looks the host name up, starts
// the connection and completes it when the system reports the outcome. Part of CSocketMaster; loop
// thread only.
#pragma once

#include <QString>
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
    void lookupDone(int lookupId, int errorCode, const QString& address);
    void connectTo(const QString& address, bool fromLookup);

    SocketCore& m_core;
    int m_lookupId = -1;
};
