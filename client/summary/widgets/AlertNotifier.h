// Delivers a fired alert: a desktop notification through the freedesktop notification service on the
// session bus, or the tray's balloon where no such service answers; a line for the event pane; and
// the rule's command, started without a shell (program and arguments split at blanks, double quotes
// keeping a word with blanks together) with HALVORAN_ALERT_RULE, HALVORAN_ALERT_MESSAGE and
// HALVORAN_ALERT_LINE in its environment.
// Main thread only.
#pragma once

#include "client/summary/AlertEngine.h"

#include <QObject>
#include <QString>

#include <functional>

class QSystemTrayIcon;

class AlertNotifier : public QObject {
    Q_OBJECT
public:
    explicit AlertNotifier(QObject* parent = nullptr);

    // A bus other than the session bus (tests start their own); empty: the session bus.
    void setBusAddress(const QString& address);

    void deliver(const AlertEvent& event, const AlertRule* rule);

    // The event pane's line.
    std::function<void(const QString& line)> onEventLine;

signals:
    // The notification service took the alert (its id) or did not (then the tray was used).
    void notified(uint id);
    void notifyFailed(const QString& error);

private:
    void showInTray(const AlertEvent& event);
    void runCommand(const AlertEvent& event, const AlertRule& rule);

    QString m_busAddress;
    QSystemTrayIcon* m_tray = nullptr;
};
