// One service of a window that follows several: its name and fields (address, tail, log), its own
// connection and follow stream, and its own reconnection (1, 2, 4 ... 30 s after a lost connection, as
// the window's first service does), so a service that is down or drops shows its state and tries
// again while the others go on. What it receives is handed on as it comes (onLog); the window merges
// the services' logs. No widget: it runs and is tested without a window. Loop thread only.
#pragma once

#include "client/connection/ClientConnection.h"
#include "client/connection/TailCopy.h"
#include "client/log/LogSnapshot.h"
#include "client/window/Reconnection.h"

#include <QString>

#include <functional>

class ServiceLink
{
public:
    enum class State { Disconnected, Connecting, Connected, Refused, Waiting };

    struct Fields {
        QString name;
        QString address = QStringLiteral("127.0.0.1");
        QString tail = QStringLiteral("1000000");
        QString logPath;
    };

    ServiceLink();
    ~ServiceLink();
    ServiceLink(const ServiceLink&) = delete;
    ServiceLink& operator=(const ServiceLink&) = delete;

    Fields fields;

    // "Conectar" for this service: connects with the fields as they are, and connects again by
    // itself after a lost connection until disconnect().
    void connect();
    void disconnect();
    // "Actualizar": the fields' tail and log to the service (connected only).
    void sendFields();

    State state() const;
    // The state as the panel's list shows it: "Conectado", "Reconexión en 4 s", ...
    QString stateText() const;
    // Why the last connection ended or failed (empty while none did).
    const QString& lostReason() const { return m_lostReason; }
    bool wanted() const { return m_wanted; }

    ClientConnection& connection() { return m_connection; }
    const Reconnection& reconnection() const { return m_reconnect; }

    // A complete log arrived: the log, how it relates to the previous one, and whether its first line
    // is the cut end of a longer one.
    std::function<void(const LogSnapshotPtr& log, const LogChange& change, bool firstLineCut)> onLog;
    // The state changed (also every second of a pause before the next attempt).
    std::function<void()> onStateChange;
    // One line for the event pane (the window puts the service's name before it).
    std::function<void(const QString& line)> onEvent;

private:
    void ended();
    void changed();

    ClientConnection m_connection;
    Reconnection m_reconnect;
    bool m_wanted = false;
    bool m_refused = false;
    qint64 m_sentTail = -1;
    QString m_lostReason;
};
