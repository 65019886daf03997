#include "socket/SocketSender.h"

#include "socket/ErrorTable.h"
#include "socket/SocketCore.h"
#include "socket/SocketsOps.h"

#include <algorithm>
#include <cerrno>

void SocketSender::send(const char* data, size_t length)
{
    if (length == 0)
        return;
    if (!m_buffer.empty() || m_inPass) {
        // Bytes queued ahead go first: these wait for the pass that is running or for the next
        // write notification.
        m_buffer.append(data, length);
        return;
    }
    pass(data, length);
}

void SocketSender::writable()
{
    if (!m_buffer.empty() && !m_inPass) {
        pass(nullptr, 0);
        return;
    }
    modSocketMaster::SetWriteNotification(m_core.fd, false);
}

void SocketSender::sendQueued()
{
    if (!m_buffer.empty())
        pass(nullptr, 0);
}

void SocketSender::clear()
{
    m_buffer.release();
    m_inPass = false;
    m_sentInPass = 0;
}

void SocketSender::pass(const char* direct, size_t directLength)
{
    if (m_inPass)
        return;
    m_inPass = true;
    SocketCore& core = m_core;
    const int fd = core.fd;
    const unsigned generation = core.generation;
    const auto fail = [&](int err) {
        m_inPass = false;
        core.fail(SocketCodeFromErrno(err), "SendBufferedData");
    };

    // With nothing queued, the caller's bytes go straight to the system; only what it does not take
    // now is copied into the send buffer.
    size_t offset = 0;
    while (offset < directLength) {
        const size_t piece = std::min(directLength - offset, static_cast<size_t>(core.sendSize));
        int err = 0;
        const ssize_t n = sockets::sendSome(fd, direct + offset, piece, err);
        if (n < 0) {
            if (err == EAGAIN || err == EWOULDBLOCK)
                break;
            fail(err);
            return;
        }
        offset += static_cast<size_t>(n);
        m_sentInPass += n;
    }
    m_buffer.append(direct + offset, directLength - offset);

    for (;;) {
        if (m_buffer.empty()) {
            if (m_sentInPass == 0)
                break;
            modSocketMaster::SetWriteNotification(fd, false);
            const int sent = clampToInt(static_cast<size_t>(m_sentInPass));
            m_sentInPass = 0;
            // A handler may destroy the object (return at once), close it (stop) or queue more.
            if (!core.events.raiseSendProgress(sent, 0))
                return;
            if (!core.stillConnected(generation))
                break;
            if (!core.events.raiseSendComplete())
                return;
            if (!core.stillConnected(generation))
                break;
            continue;
        }
        const size_t piece = std::min(m_buffer.readableBytes(), static_cast<size_t>(core.sendSize));
        int err = 0;
        const ssize_t n = sockets::sendSome(fd, m_buffer.peek(), piece, err);
        if (n >= 0) {
            m_buffer.retrieve(static_cast<size_t>(n));
            m_sentInPass += n;
            continue;
        }
        if (err == EAGAIN || err == EWOULDBLOCK) {
            if (m_sentInPass > 0) {
                const int sent = clampToInt(static_cast<size_t>(m_sentInPass));
                m_sentInPass = 0;
                if (!core.events.raiseSendProgress(sent, clampToInt(m_buffer.readableBytes())))
                    return;
            }
            // Watched only now: a handler that ran a nested event loop must not see it spin.
            if (core.stillConnected(generation) && !m_buffer.empty())
                modSocketMaster::SetWriteNotification(fd, true);
            break;
        }
        fail(err);
        return;
    }
    if (core.generation == generation)
        m_inPass = false;
}
