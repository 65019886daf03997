/*
 * Tells the user of an alert by several ways at once. An event goes first to the onEventLine
 * callback, if one is set, then to the desktop's notification service over D-Bus, and last to the
 * rule's own command, if it has one. The tray icon stands in when the bus can't be reached or the
 * service answers with an error. The D-Bus answer arrives later through the event loop, so
 * notified or notifyFailed may be emitted long after deliver() has returned.
 */
#include "client/summary/widgets/AlertNotifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {

// The service's bus name and its interface are the same text, so the call uses this for both.
const QString kService = QStringLiteral("org.freedesktop.Notifications");

// Environment values cannot hold a NUL; a log line could.
QString environmentText(QByteArrayView bytes)
{
    QByteArray copy = bytes.toByteArray();
    copy.replace('\0', ' ');
    return QString::fromUtf8(copy);
}

} // namespace

AlertNotifier::AlertNotifier(QObject* parent) : QObject(parent) {}

// An empty address means the session bus. It is read at each delivery, so a change applies from
// the next event on.
void AlertNotifier::setBusAddress(const QString& address)
{
    m_busAddress = address;
}

void AlertNotifier::deliver(const AlertEvent& event, const AlertRule* rule)
{
    if (onEventLine)
        onEventLine(QStringLiteral("Alerta «%1»: %2").arg(event.rule, event.message));

    // Qt keeps connections by name; with the address in the name, another address gets a
    // connection of its own.
    QDBusConnection bus = m_busAddress.isEmpty() ? QDBusConnection::sessionBus()
                                                 : QDBusConnection::connectToBus(m_busAddress, QStringLiteral("hvalerts-") + m_busAddress);
    if (!bus.isConnected()) {
        showInTray(event);
        emit notifyFailed(bus.lastError().message());
    } else {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                           kService, QStringLiteral("Notify"));
        // The types must match Notify's signature, hence uint and int spelled out: 0 replaces no
        // earlier notification, -1 leaves the duration to the service.
        call << QStringLiteral("Halvoran") << uint(0) << QStringLiteral("hvclient")
             << QStringLiteral("Halvoran: %1").arg(event.rule) << event.message << QStringList() << QVariantMap()
             << int(-1);
        // Asynchronous: a slow or missing service never holds up the window.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        // The event is captured by copy because deliver() has returned by the time the answer
        // comes.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, event] {
            QDBusPendingReply<uint> reply = *watcher;
            watcher->deleteLater();
            if (reply.isError()) {
                showInTray(event);
                emit notifyFailed(reply.error().message());
            } else {
                emit notified(reply.value());
            }
        });
    }
    // Runs whether or not the notification worked; `rule` may be null.
    if (rule && !rule->command.trimmed().isEmpty())
        runCommand(event, *rule);
}

void AlertNotifier::showInTray(const AlertEvent& event)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;   // the event pane's line is all there is
    if (!m_tray) {
        // Made at the first need and kept for later events.
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_tray->setToolTip(QStringLiteral("Halvoran"));
    }
    m_tray->show();
    m_tray->showMessage(QStringLiteral("Halvoran: %1").arg(event.rule), event.message, QSystemTrayIcon::Warning);
}

void AlertNotifier::runCommand(const AlertEvent& event, const AlertRule& rule)
{
    // No shell is involved: quotes group words, but pipes and variables reach the program as plain
    // text. The event's data travels in environment variables.
    QStringList words = QProcess::splitCommand(rule.command);
    if (words.isEmpty())
        return;
    QProcess process;
    process.setProgram(words.takeFirst());
    process.setArguments(words);
    // Starts from the system's environment, since the one set here replaces the inherited one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALVORAN_ALERT_RULE"), event.rule);
    environment.insert(QStringLiteral("HALVORAN_ALERT_MESSAGE"), event.message);
    environment.insert(QStringLiteral("HALVORAN_ALERT_LINE"), environmentText(event.line));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    // The program outlives `process`; only a failure to start is reported, not how it ends.
    if (!process.startDetached() && onEventLine)
        onEventLine(QStringLiteral("Alerta «%1»: no se pudo ejecutar «%2»: %3")
                        .arg(event.rule, process.program(), process.errorString()));
}
