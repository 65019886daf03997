// A connection the system has accepted but no CSocketMaster has taken yet: it owns the descriptor,
// keeps reading so nothing the peer sends (or a close, or a failure) is lost, and hands all of it
// over when an owner accepts it. Kept by the accept queue of modSocketMaster. Loop thread only.
#pragma once

#include "base/UniqueFd.h"
#include "socket/ByteBuffer.h"
#include "socket/SocketsOps.h"

class PendingConnection {
public:
    // Takes the accepted descriptor and starts watching it for reading.
    explicit PendingConnection(int fd);
    // Stops watching and closes the descriptor unless it was released.
    ~PendingConnection();
    PendingConnection(const PendingConnection&) = delete;
    PendingConnection& operator=(const PendingConnection&) = delete;

    int descriptor() const { return m_fd.get(); }
    int bytesReceived() const;
    bool peerClosed() const { return m_peerClosed; }
    int error() const { return m_error; }   // socket error code of a failure, 0 when none
    const sockets::Endpoint& local() const { return m_local; }
    const sockets::Endpoint& peer() const { return m_peer; }
    int receiveSize() const { return m_receiveSize; }
    int sendSize() const { return m_sendSize; }
    ByteBuffer& received() { return m_received; }

    // Gives the descriptor to the new owner, still registered: the owner replaces the handlers.
    [[nodiscard]] int release();

private:
    void onReadable();

    UniqueFd m_fd;
    ByteBuffer m_received;
    bool m_peerClosed = false;
    int m_error = 0;
    sockets::Endpoint m_local;
    sockets::Endpoint m_peer;
    int m_receiveSize = 0;
    int m_sendSize = 0;
};
