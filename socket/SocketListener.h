// The listening side of a socket object: Bind and Listen, each incoming connection offered through
// ConnectionRequest, and Accept, which takes an offered connection over with everything it holds.
// Part of CSocketMaster; loop thread only.
#pragma once

#include <QVariant>

struct SocketCore;
class SocketReceiver;

class SocketListener {
public:
    explicit SocketListener(SocketCore& core) : m_core(core) {}

    void bind(const QVariant& localPort, const QVariant& localIP);
    void listen();
    // The descriptor is readable while listening: a connection waits.
    void acceptIncoming();
    // Takes over the connection offered as `requestID`; the bytes it received go to `receiver`.
    // Raises DataArrival for them, then CloseSck or Error when the peer already left.
    void accept(int requestID, SocketReceiver& receiver);

private:
    SocketCore& m_core;
};
