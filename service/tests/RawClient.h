// Test helper: a plain TCP client on 127.0.0.1 that sends bytes and reads exact byte counts while the
// event loop keeps running (the service under test lives on the same loop).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

// Runs the event loop until `done` holds or the time is up; wakes at once on any event, so a long
// exchange of small messages is not slowed down by polling.
template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class RawClient {
public:
    static constexpr int kTimeoutMs = 20000;

    // From `from` when given (any 127.x.y.z address reaches the loopback listener).
    // To `to`, 127.0.0.1 by default.
    bool connectTo(int port, const QHostAddress& from = {}, const QHostAddress& to = QHostAddress::LocalHost)
    {
        if (!from.isNull() && !m_socket.bind(from))
            return false;
        m_socket.connectToHost(to, quint16(port));
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kTimeoutMs);
    }

    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // Exactly `count` bytes, or what arrived before the time-out (so a comparison shows it).
    QByteArray read(qsizetype count, int timeoutMs = kTimeoutMs)
    {
        waitUntil([&] { pump(); return m_buffer.size() >= count || closed(); }, timeoutMs);
        pump();
        const QByteArray out = m_buffer.left(count);
        m_buffer.remove(0, out.size());
        return out;
    }

    // Sends `request` and returns the reply of the expected length.
    QByteArray ask(const QByteArray& request, qsizetype replyLength)
    {
        send(request);
        return read(replyLength);
    }

    // Everything that arrives within `ms` (used to prove that nothing is sent).
    QByteArray collectFor(int ms)
    {
        QTest::qWait(ms);
        pump();
        const QByteArray out = m_buffer;
        m_buffer.clear();
        return out;
    }

    bool waitClosed(int timeoutMs = kTimeoutMs)
    {
        return waitUntil([this] { pump(); return closed(); }, timeoutMs);
    }

    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

    // Ends the connection with a reset, as a crashed or vanished client does.
    void reset()
    {
        linger off{1, 0};
        ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
        m_socket.abort();
    }

    void disconnect() { m_socket.disconnectFromHost(); }

    // Ends the sending direction only: the service sees the end of the stream after what was sent,
    // and what it answers still arrives.
    void finishSending() { ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR); }

private:
    void pump() { m_buffer += m_socket.readAll(); }

    QTcpSocket m_socket;
    QByteArray m_buffer;
};
