// Alerts as they leave the client: a notification on a real session bus started here (with a
// notification service of the test's own on it), the tray's fallback when no service answers, and the
// rule's command run without a shell, with the alert in its environment.
#include "client/summary/widgets/AlertNotifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

// Stands in for the desktop's notification service. The class info sets the interface name the
// slot is exported under, and the slot's parameter types make up its D-Bus signature, so changing
// either would keep the notifier's call from arriving here.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        received << app + '|' + summary + '|' + body;
        // The reply is the notification's id. It is taken after the append, so the first one is 1
        // and never 0.
        return uint(received.size());
    }
};

namespace {

// Spins the event loop until `done` holds (generous: the machine may be busy); false if it never does.
template <typename Predicate>
bool waitFor(Predicate done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns at once without
    // running any events.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Waiting must process events: D-Bus calls, replies and process signals are delivered on
        // this thread, and a plain sleep would hold them back until the timeout.
        QTest::qWait(10);
    }
    return true;
}

// A private session bus for one test, ended with it.
struct Bus {
    QProcess daemon;
    QString address;
    Bus()
    {
        // With --nofork the daemon stays the direct child, so the destructor's terminate reaches
        // it. The address goes to standard output, where it is read below.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        // If the daemon does not start or prints nothing in time, the address stays empty, which
        // the tests assert against before using the bus.
        if (daemon.waitForStarted(30000) && daemon.waitForReadyRead(30000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~Bus()
    {
        daemon.terminate();
        // Waits for the exit so that the QProcess is not destroyed with its child still running.
        daemon.waitForFinished(30000);
    }
};

AlertEvent sampleEvent()
{
    return {QStringLiteral("Errores"), QStringLiteral("12 respuestas 5xx en el último minuto"),
            QByteArray("10.0.0.1 - - [15/Dec/2026:06:00:00 +0000] \"GET /x HTTP/1.1\" 500 1 \"-\" \"a\"")};
}

} // namespace

TEST(AlertNotifier, ANotificationGoesToTheServiceOnTheSessionBus)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // Declared first so that it is destroyed last, after the objects that use the bus.
    Bus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    // The fake has a connection of its own, apart from the notifier's, so the call really travels
    // through the daemon.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-notifications"));
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    // The object is registered before the service name, so nobody can find the name owned with no
    // object behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    AlertNotifier notifier;
    notifier.setBusAddress(bus.address);
    QStringList lines;
    notifier.onEventLine = [&lines](const QString& line) { lines << line; };
    QSignalSpy notified(&notifier, &AlertNotifier::notified);
    notifier.deliver(sampleEvent(), nullptr);
    // The fake lives on this thread, so Notify can run only while waitFor spins the event loop.
    ASSERT_TRUE(waitFor([&] { return fake.received.size() == 1; }));
    EXPECT_EQ(fake.received[0], QStringLiteral("Halvoran|Halvoran: Errores|12 respuestas 5xx en el último minuto"));
    // Waited for separately: the service has recorded the call before its reply gets back to the
    // notifier.
    ASSERT_TRUE(waitFor([&] { return notified.size() == 1; }));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Alerta «Errores»: 12 respuestas 5xx en el último minuto")});
    // Qt keeps named connections after their QDBusConnection objects are gone, so they are dropped
    // by name while the daemon still runs.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("hvalerts-") + bus.address);
}

TEST(AlertNotifier, WithoutANotificationServiceTheAlertStillReachesThePane)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    Bus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    // Nothing in this test claims the notification name on the private bus, so the notifier has a
    // working bus but no service to answer it.
    AlertNotifier notifier;
    notifier.setBusAddress(bus.address);
    QStringList lines;
    notifier.onEventLine = [&lines](const QString& line) { lines << line; };
    QSignalSpy failed(&notifier, &AlertNotifier::notifyFailed);
    notifier.deliver(sampleEvent(), nullptr);
    ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }));   // then the tray, where there is one
    // The failed notification neither loses the pane's line nor adds a second one.
    EXPECT_EQ(lines.size(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("hvalerts-") + bus.address);
}

TEST(AlertNotifier, TheRuleCommandRunsWithoutAShellAndGetsTheAlert)
{
    QTemporaryDir dir;
    AlertNotifier notifier;
    // No socket exists at this path, so these alerts stay off the desktop of whoever runs the
    // test.
    notifier.setBusAddress(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    QStringList lines;
    notifier.onEventLine = [&lines](const QString& line) { lines << line; };
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString marker = dir.filePath(QStringLiteral("a;touch b"));
    // Each command is paired with the file whose appearance shows that it ran. In the first, sh
    // takes x as $0 and the output path as $1, so the redirection belongs to the script and not to
    // the notifier.
    const struct {
        QString command;
        QString expectFile;
    } cases[] = {
        // The command's own shell script sees the alert in its environment.
        {QStringLiteral("sh -c \"env > $1\" x \"%1\"").arg(out), out},
        // No shell of ours: ";" is part of the one argument, so one file with that name appears.
        {QStringLiteral("touch \"%1\"").arg(marker), marker},
    };
    for (const auto& c : cases) {
        AlertRule rule;
        rule.name = QStringLiteral("Errores");
        rule.command = c.command;
        notifier.deliver(sampleEvent(), &rule);
        ASSERT_TRUE(waitFor([&] { return QFile::exists(c.expectFile); }));
    }
    // The redirection creates the file before env writes to it, so its existence alone does not
    // mean there is something to read.
    ASSERT_TRUE(waitFor([&] { return QFile(out).size() > 0; }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One variable per line, and contains compares whole elements, so a value that was cut short
    // or had extra text would not match.
    const QList<QByteArray> environment = file.readAll().split('\n');
    EXPECT_TRUE(environment.contains("HALVORAN_ALERT_RULE=Errores"));
    EXPECT_TRUE(environment.contains("HALVORAN_ALERT_LINE=" + sampleEvent().line));
    EXPECT_TRUE(environment.contains("HALVORAN_ALERT_MESSAGE=" + sampleEvent().message.toUtf8()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b"))));

    AlertRule missing;
    missing.name = QStringLiteral("Nada");
    missing.command = dir.filePath(QStringLiteral("no-such-program"));
    notifier.deliver(sampleEvent(), &missing);
    // There is no wait before this, so the failure has to be reported before deliver returns.
    EXPECT_TRUE(lines.last().contains(QStringLiteral("no se pudo ejecutar"))) << lines.last().toStdString();
}

#include "AlertNotifierTest.moc"
