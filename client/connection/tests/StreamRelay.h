// Test helper: a relay between the client and the service that hands the service's stream to the
// client in pieces of its own choosing, each read by the client before the next is sent (so a piece is
// one read), and counts the acknowledgements the client sends.
#pragma once

#include "ConnectionTestSupport.h"
#include "protocol/Protocol.h"

#include <QElapsedTimer>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/ioctl.h>

#include <functional>
#include <memory>

class StreamRelay {
public:
    // Size of the next piece, given the stream offset of its first byte and the bytes waiting.
    using Cutter = std::function<qsizetype(qint64 offset, qsizetype waiting)>;

    StreamRelay(int servicePort, Cutter cutter)
        : m_servicePort(servicePort), m_cutter(std::move(cutter))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
        m_pump.setInterval(0);
        QObject::connect(&m_pump, &QTimer::timeout, [this] { pump(); });
    }

    ~StreamRelay()
    {
        for (QTcpSocket* socket : {m_down.get(), m_up.get()})
            if (socket)
                QObject::disconnect(socket, nullptr, nullptr, nullptr);
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    // The client's socket, to see when it has read a piece.
    void watchClient(const ClientConnection* client) { m_client = client; }
    int acknowledgements() const { return int(m_fromClient.count(protocol::kNextChunk)); }
    const QByteArray& fromClient() const { return m_fromClient; }
    qint64 delivered() const { return m_offset; }

private:
    void accept()
    {
        m_down.reset(m_server.nextPendingConnection());
        m_up = std::make_unique<QTcpSocket>();
        // Small pieces go out at once, not held back until the last one is acknowledged.
        m_down->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(m_down.get(), &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = m_down->readAll();
            m_fromClient += bytes;
            m_up->write(bytes);
        });
        QObject::connect(m_up.get(), &QTcpSocket::readyRead, [this] {
            m_queue += m_up->readAll();
            m_pump.start();
        });
        QObject::connect(m_up.get(), &QTcpSocket::disconnected, [this] { m_upClosed = true; m_pump.start(); });
        QObject::connect(m_down.get(), &QTcpSocket::disconnected, [this] { m_up->disconnectFromHost(); });
        m_up->connectToHost(QHostAddress::LocalHost, quint16(m_servicePort));
        m_up->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    qsizetype clientUnread() const
    {
        if (!m_client || m_client->socket().SocketHandle() < 0)
            return 0;
        int pending = 0;
        ::ioctl(m_client->socket().SocketHandle(), FIONREAD, &pending);
        return pending;
    }

    void pump()
    {
        // A piece is one read: the next goes out once the client has taken the last.
        if (m_down->bytesToWrite() > 0 || clientUnread() > 0 || (m_inFlight && m_sentAt.elapsed() < 2)) {
            return;
        }
        m_inFlight = false;
        if (m_queue.isEmpty()) {
            m_pump.stop();
            if (m_upClosed)
                m_down->disconnectFromHost();
            return;
        }
        const qsizetype size = std::clamp<qsizetype>(m_cutter(m_offset, m_queue.size()), 1, m_queue.size());
        m_down->write(m_queue.left(size));
        m_down->flush();
        m_queue.remove(0, size);
        m_offset += size;
        m_inFlight = true;
        m_sentAt.start();
    }

    int m_servicePort;
    Cutter m_cutter;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_down;  // to the client
    std::unique_ptr<QTcpSocket> m_up;    // to the service
    const ClientConnection* m_client = nullptr;
    QByteArray m_queue;
    QByteArray m_fromClient;
    qint64 m_offset = 0;
    bool m_upClosed = false;
    bool m_inFlight = false;
    QElapsedTimer m_sentAt;
    QTimer m_pump;
};
