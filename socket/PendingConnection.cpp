/*
 * Collects what arrives on an accepted descriptor until an owner takes it over. The constructor
 * notes buffer sizes and endpoints before registering, and onReadable then appends to the buffer
 * until the peer closes or a receive fails.
 */
#include "socket/PendingConnection.h"

#include "socket/ErrorTable.h"
#include "socket/modSocketMaster.h"

#include <cerrno>
#include <climits>

PendingConnection::PendingConnection(int fd) : m_fd(fd)
{
    int receiveSize = 0;
    int sendSize = 0;
    sockets::bufferSizes(fd, receiveSize, sendSize);
    m_receiveSize = sockets::ioSize(receiveSize);
    m_sendSize = sockets::ioSize(sendSize);
    sockets::localEndpoint(fd, m_local);
    sockets::peerEndpoint(fd, m_peer);
    modSocketMaster::RegisterSocket(fd, [this] { onReadable(); }, [] {});
}

PendingConnection::~PendingConnection()
{
    // After release the new owner's registration must stay, so nothing is unregistered. Otherwise
    // this runs before m_fd is destroyed, while the descriptor is still open.
    if (m_fd)
        modSocketMaster::UnregisterSocket(m_fd.get());
}

int PendingConnection::bytesReceived() const
{
    // Caps the count at INT_MAX so that a larger size_t cannot turn negative.
    const size_t n = m_received.readableBytes();
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

int PendingConnection::release()
{
    return m_fd.release();
}

void PendingConnection::onReadable()
{
    const int fd = m_fd.get();
    if (m_peerClosed || m_error != 0) {
        modSocketMaster::SetReadNotification(fd, false);
        return;
    }
    int err = 0;
    char* space = m_received.beginWrite(static_cast<size_t>(m_receiveSize));
    const ssize_t n = sockets::receiveSome(fd, space, static_cast<size_t>(m_receiveSize), err);
    if (n > 0) {
        m_received.hasWritten(static_cast<size_t>(n));
        return;
    }
    // Zero bytes mean the peer has finished sending; the bytes already buffered stay for the
    // owner.
    if (n == 0) {
        modSocketMaster::SetReadNotification(fd, false);
        m_peerClosed = true;
        return;
    }
    // Nothing to read yet is no failure, so the watch stays on.
    if (err == EAGAIN || err == EWOULDBLOCK)
        return;
    modSocketMaster::SetReadNotification(fd, false);
    modSocketMaster::SetWriteNotification(fd, false);
    m_error = SocketCodeFromErrno(err);
}
