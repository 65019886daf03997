/*
 * One recv per read notification goes into m_buffer, and the outcome is raised as an event or left
 * for the next notification. Callers then take bytes from the front of that buffer, typed through
 * read or raw through view, discard and takeAll. A handler may destroy the object, so nothing of
 * it is touched after an event is raised.
 */
#include "socket/SocketReceiver.h"

#include "socket/ErrorTable.h"
#include "socket/SocketCore.h"
#include "socket/SocketRaise.h"
#include "socket/SocketsOps.h"
#include "socket/VariantBytes.h"

#include <algorithm>
#include <cerrno>

void SocketReceiver::readable()
{
    // The watch can be on despite a pause, since pause only sets the flag when the object is not
    // connected.
    if (m_paused) {
        modSocketMaster::SetReadNotification(m_core.fd, false);
        return;
    }
    receiveSome();
}

void SocketReceiver::receiveSome()
{
    int err = 0;
    const size_t size = static_cast<size_t>(m_core.recvSize);
    char* space = m_buffer.beginWrite(size);
    const ssize_t n = sockets::receiveSome(m_core.fd, space, size, err);
    if (n > 0) {
        m_buffer.hasWritten(static_cast<size_t>(n));
        // The count is everything buffered: 100 unread bytes plus 50 new ones report 150.
        m_core.events.raiseDataArrival(bytesReceived());
        return;
    }
    if (n == 0) {
        // End of stream. Bytes that came with it were delivered by the earlier reads.
        modSocketMaster::SetReadNotification(m_core.fd, false);
        // Set before the event, so the handler already sees the closing state.
        m_core.state = sckClosing;
        m_core.events.raiseCloseSck();
        return;
    }
    if (err == EAGAIN || err == EWOULDBLOCK)
        return;
    // A reset or a timeout: the connection is gone. Reported like a close notice carrying the error,
    // so the owner learns of it instead of waiting forever.
    m_core.fail(SocketCodeFromErrno(err), "PostSocket");
}

void SocketReceiver::pause(bool paused)
{
    m_paused = paused;
    if (m_core.state == sckConnected && m_core.fd != -1)
        modSocketMaster::SetReadNotification(m_core.fd, !paused);
}

int SocketReceiver::bytesReceived() const
{
    return clampToInt(m_buffer.readableBytes());
}

QByteArrayView SocketReceiver::view() const
{
    return QByteArrayView(m_buffer.peek(), static_cast<qsizetype>(m_buffer.readableBytes()));
}

void SocketReceiver::discard(qsizetype n)
{
    // The negative check must come before the cast: -3 as size_t would be huge and empty the
    // buffer. With 10 bytes held, 25 removes 10.
    m_buffer.retrieve(std::min(static_cast<size_t>(std::max<qsizetype>(n, 0)), m_buffer.readableBytes()));
}

QByteArray SocketReceiver::takeAll()
{
    QByteArray bytes(m_buffer.peek(), static_cast<qsizetype>(m_buffer.readableBytes()));
    m_buffer.retrieveAll();
    return bytes;
}

void SocketReceiver::read(QVariant& data, const QVariant& varType, const QVariant& maxLen,
                          bool remove, const char* procedure)
{
    const size_t available = m_buffer.readableBytes();
    size_t take = available;
    if (maxLen.isValid()) {
        // A length that is not a number takes everything; a negative one is refused.
        qint64 requested = 0;
        bool fractional = false;
        // With 10 bytes held, a limit of 4 takes 4, while "abc" or 2.5 takes all 10.
        if (variantbytes::toWholeNumber(maxLen, requested, fractional) && !fractional) {
            if (requested < 0)
                socketraise::component(kErrInvalidArgument, procedure);
            take = std::min(available, static_cast<size_t>(requested));
        }
    }

    int typeId = QMetaType::QByteArray;
    // The type data already holds wins over varType; with neither, the result is a byte array.
    if (data.metaType().isValid()) {
        typeId = data.typeId();
    } else if (varType.isValid()) {
        if (varType.metaType() == QMetaType::fromType<QMetaType>())
            typeId = varType.value<QMetaType>().id();
        else
            typeId = varType.toInt();
    }
    const int size = variantbytes::fixedSize(typeId);
    if (size < 0)
        socketraise::component(kErrUnsupportedType, "RecvData");

    // Fixed-size types ignore the length limit. An int with 3 bytes buffered changes neither data
    // nor the buffer.
    if (size > 0) {
        if (available < static_cast<size_t>(size))
            return;  // not enough yet: the value stays as it was
        data = variantbytes::fixedValue(typeId, m_buffer.peek());
        if (remove)
            m_buffer.retrieve(static_cast<size_t>(size));
        return;
    }
    const qsizetype length = static_cast<qsizetype>(take);
    if (typeId == QMetaType::QString)
        data = variantbytes::decodeText(m_buffer.peek(), length);
    else
        data = QByteArray(m_buffer.peek(), length);
    if (remove)
        m_buffer.retrieve(take);
}

void SocketReceiver::clear()
{
    // The pause ends here too, so a connection taken over afterwards starts unpaused.
    m_buffer.release();
    m_paused = false;
}
