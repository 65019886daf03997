// Test helpers for the client connection: an event-loop wait, a recorder of the connection's events,
// a scripted stand-in for the service (to send what the real one never does), and the real service
// on 127.0.0.1 with its log in a temporary folder.
#pragma once

#include "client/connection/ClientConnection.h"
#include "service/LogService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Runs the event loop until `done` holds or the time is up; wakes at once on any event.
template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Everything a connection reported, in order.
struct ConnectionRecorder {
    explicit ConnectionRecorder(ClientConnection& connection)
    {
        connection.onAddLog = [this](const QString& line) { lines << line; };
        connection.onStateChange = [this](bool connected) { states.push_back(connected); };
        connection.onTransferProgress = [this](qint64 bytes) { progress.push_back(bytes); };
        connection.onLogComplete = [this](const LogSnapshotPtr& log) { logs.push_back(log); };
        connection.onSocketError = [this](int number, const QString&) { errors.push_back(number); };
        connection.onConfigurationRefused = [this] { ++refusals; };
    }
    int count(const QString& line) const { return int(lines.count(line)); }

    QStringList lines;
    std::vector<bool> states;
    std::vector<qint64> progress;
    std::vector<LogSnapshotPtr> logs;
    std::vector<int> errors;
    int refusals = 0;
};

// Accepts one client and lets the test script both directions.
class ScriptedService {
public:
    ScriptedService() { m_server.listen(QHostAddress::LocalHost, 0); }
    int port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    bool waitConnected()
    {
        return waitUntil([this] {
            if (!m_peer && m_server.hasPendingConnections())
                m_peer.reset(m_server.nextPendingConnection());
            return m_peer != nullptr;
        });
    }
    void send(const QByteArray& bytes)
    {
        m_peer->write(bytes);
        m_peer->flush();
    }
    // Waits until the client has sent `count` bytes in all; all it sent so far.
    QByteArray received(qsizetype count = 0)
    {
        waitUntil([&] {
            m_received += m_peer->readAll();
            return m_received.size() >= count;
        });
        m_received += m_peer->readAll();
        return m_received;
    }
    // Waits until the client has sent `bytes` as the end of what it sent so far.
    bool waitFor(const QByteArray& bytes)
    {
        return waitUntil([&] {
            m_received += m_peer->readAll();
            return m_received.endsWith(bytes);
        });
    }
    void takeReceived() { m_received.clear(); }
    QTcpSocket& peer() { return *m_peer; }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    QByteArray m_received;
};

// The real service, serving the folder of `logPath()`.
class RealService {
public:
    // `adjust` changes the settings before the service starts (limits, clients, listen address).
    explicit RealService(std::function<void(ServiceSettings&)> adjust = {}) : m_adjust(std::move(adjust))
    {
        m_log = m_dir.filePath("access.log");
        start();
    }
    void start()
    {
        ServiceSettings settings;
        settings.allow = {m_dir.path()};
        settings.port = m_port;
        settings.listen = "127.0.0.1";
        if (m_adjust)
            m_adjust(settings);
        m_listen = settings.listen;
        m_service = std::make_unique<LogService>(settings);
        m_port = m_service->ListeningPort();
    }
    void stop() { m_service.reset(); }
    int port() const { return m_port; }
    // The address field that reaches it: "127.0.0.1:port" or "[::1]:port".
    QString address() const
    {
        return (m_listen.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2"))
            .arg(m_listen)
            .arg(m_port);
    }
    const QString& logPath() const { return m_log; }
    QString folder() const { return m_dir.path(); }
    void write(const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile f(m_log);
        if (f.open(mode))
            f.write(content);
    }
    void append(const QByteArray& content) { write(content, QIODevice::Append); }
    QByteArray content() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QString m_listen;
    QTemporaryDir m_dir;
    QString m_log;
    int m_port = 0;
    std::function<void(ServiceSettings&)> m_adjust;
    std::unique_ptr<LogService> m_service;
};

// Access-log-like lines, `count` of them, numbered from `first`.
inline QByteArray sampleLines(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += QByteArray::number(10 + i % 200) + ".0.0." + QByteArray::number(i % 250)
               + " - - [15/Dec/2026:06:00:00 +0000] \"GET /page" + QByteArray::number(i)
               + ".html HTTP/1.1\" 200 " + QByteArray::number(1000 + i) + " \"-\" \"Mozilla/5.0 (X11)\"\n";
    return out;
}
