// The -service mode (and the foreground mode's start) in this process: systemd is stood in for by a temporary runtime folder and a
// NOTIFY_SOCKET of our own, the journal by a recorder; the connection handler is the real LogService.
#include "RecordingSink.h"
#include "service/host/HostTexts.h"
#include "service/host/MainHandler.h"
#include "service/host/RunModes.h"
#include "service/host/modNTService.h"
#include "protocol/tests/ExpectedVersion.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace hv::host;

namespace {

// Sixty seconds, in milliseconds. If readiness or the greeting fails to arrive, the timer built on
// this raises SIGTERM, so the run ends and the failed expectations are reported instead of the
// test hanging.
constexpr int kSafetyTimeoutMs = 60000;

// Records what the service writes to the journal for as long as the object lives. The writer is
// process-wide and its lambda holds this object's address, so keep the object where it was created
// and have only one at a time.
struct Journal {
    QStringList entries;
    Journal()
    {
        modNTService::SetJournalWriter([this](const QString& text, int) { entries << text; });
    }
    // The recorder must be taken out here: a journal write after this point would otherwise append
    // to a destroyed list.
    ~Journal() { modNTService::SetJournalWriter({}); }
};

class ServiceModeTest : public ::testing::Test {
protected:
    // The runtime folder is named but not created, so a test begins as on a machine without
    // systemd and makes the folder itself when it needs one. The variables are cleared because the
    // test run may itself have been started by systemd and have inherited them.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_system.systemdRuntimeDirectory = m_dir.filePath(QStringLiteral("run-systemd"));
        qunsetenv("INVOCATION_ID");
        qunsetenv("NOTIFY_SOCKET");
    }
    // gtest calls this after a failed ASSERT as well, so neither the variables nor the descriptor
    // reach the next test. The descriptor is still -1 when the test opened no socket.
    void TearDown() override
    {
        qunsetenv("INVOCATION_ID");
        qunsetenv("NOTIFY_SOCKET");
        if (m_notifyFd >= 0)
            ::close(m_notifyFd);
    }

    // WriteOnly truncates, so a second call in the same test replaces the earlier text. The QFile
    // closes on return, which flushes its buffer before the caller hands the path on.
    QString writeSettings(const QByteArray& text)
    {
        const QString path = m_dir.filePath(QStringLiteral("halvoran.conf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // Port 0 lets the kernel choose a free port, so parallel runs do not collide; the number
    // really bound comes back in StartedHandler::port.
    QString goodSettings()
    {
        return writeSettings("[service]\nport=0\nlisten=127.0.0.1\nallow=" + QFile::encodeName(m_dir.path())
                             + "\n");
    }

    // A datagram socket where sd_notify sends its reports, as systemd's would be.
    void openNotifySocket()
    {
        ASSERT_TRUE(QDir().mkpath(m_system.systemdRuntimeDirectory));
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("notify")));
        // Non-blocking, so that readDatagrams can read until nothing is left instead of waiting
        // for a further report.
        m_notifyFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(m_notifyFd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a short fixed array. The strict comparison keeps one byte for the
        // terminating zero that address{} has already put there; a very long temporary path fails
        // here instead of being copied past the end.
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(m_notifyFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        qputenv("NOTIFY_SOCKET", path);
    }

    // Drains the socket. One recv takes one datagram, so each entry is one whole report, which may
    // hold several assignments on separate lines. The loop ends when recv returns -1 on the empty
    // socket. Reports read here are gone from the socket, so a caller that needs them later must
    // keep them.
    QStringList readDatagrams()
    {
        QStringList out;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(m_notifyFd, buffer, sizeof buffer, 0)) > 0)
            out << QString::fromUtf8(buffer, int(n));
        return out;
    }

    // gtest builds a new fixture for each test, so each one starts with an empty folder of its
    // own.
    QTemporaryDir m_dir;
    ServiceSystem m_system;
    int m_notifyFd = -1;
};

// Returns a connected descriptor that the caller must close, or -1. The connect blocks, yet it
// completes as soon as the port is listening, because the kernel finishes the handshake from the
// backlog before the server accepts. That is why it can be called from within the service's own
// event loop.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the peer reads next within the time-out: data, "" at the end of the stream, nullopt on time-out.
std::optional<QByteArray> readWithin(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return std::nullopt;
    char buffer[512];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

// The first report that carries the assignment on a line of its own, or -1.
qsizetype indexOfReport(const QStringList& reports, const char* assignment)
{
    // Whole lines are compared: "READY=1\nSTATUS=up" holds READY=1, while "XREADY=1" does not. The
    // index is the place in order of arrival, so comparing two results tells which report came
    // first.
    for (qsizetype i = 0; i < reports.size(); ++i)
        if (reports[i].split(QLatin1Char('\n')).contains(QLatin1String(assignment)))
            return i;
    return -1;
}

TEST_F(ServiceModeTest, refusesWhenSystemdDidNotStartTheProgram)
{
    struct Case {
        const char* name;
        bool systemd;
        QString message;
    };
    // The order of the cases matters. Both use the same folder path, the first needs it to be
    // missing, and the second creates it and leaves it there. With NOTIFY_SOCKET and INVOCATION_ID
    // unset by SetUp, the second case looks like a running systemd that did not start this
    // program.
    const Case cases[] = {
        {"no_systemd_on_this_machine", false, kServiceNotSupported},
        {"started_from_a_terminal", true, kExpectedService},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.systemd) {
            ASSERT_TRUE(QDir().mkpath(m_system.systemdRuntimeDirectory));
        }
        RecordingSink sink;
        bool created = false;
        const int status = runService(sink, m_system, [&] {
            created = true;
            return StartedHandler{};
        });
        EXPECT_NE(status, 0);
        EXPECT_EQ(sink.errors, QStringList{c.message});
        EXPECT_FALSE(created);
    }
}

// runService returns only after the stop, so everything that happens meanwhile is set up
// beforehand as event loop callbacks. READY=1 makes notifyReader connect and send "hello"; poller
// then puts a reader on that client; the greeting it receives raises SIGTERM, which ends
// runService.
TEST_F(ServiceModeTest, reportsReadyOnceListeningAndStopsOnSigtermClosingTheClient)
{
    openNotifySocket();
    const QString settings = goodSettings();
    Journal journal;
    RecordingSink sink;

    int port = 0;
    QStringList reports;
    bool connectedAtReady = false;
    int client = -1;
    QByteArray greeting;

    QSocketNotifier notifyReader(m_notifyFd, QSocketNotifier::Read);
    QObject::connect(&notifyReader, &QSocketNotifier::activated, [&] {
        for (const QString& report : readDatagrams()) {
            reports << report;
            // The check on client keeps a repeated READY=1 from opening a second connection.
            if (report.contains(QLatin1String("READY=1")) && client < 0) {
                client = connectTo(port);
                connectedAtReady = client >= 0;
                if (client >= 0) {
                    // A failing ASSERT leaves only this lambda, not the test. MSG_NOSIGNAL turns a
                    // closed peer into an error return instead of a SIGPIPE that would end the
                    // test process.
                    ASSERT_EQ(::send(client, "hello", 5, MSG_NOSIGNAL), 5);
                }
            }
        }
    });
    // The greeting proves LogService holds the connection; then systemd's stop arrives.
    std::unique_ptr<QSocketNotifier> clientReader;
    // The client descriptor appears in another callback, so this looks for it every 10 ms. Once
    // clientReader is set, later ticks do nothing.
    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, [&] {
        if (client < 0 || clientReader)
            return;
        clientReader = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
        QObject::connect(clientReader.get(), &QSocketNotifier::activated, [&] {
            // The notifier fires again for as long as the socket is readable, end of stream
            // included; switching it off first means that SIGTERM is raised once from here.
            clientReader->setEnabled(false);
            greeting = readWithin(client, 0).value_or(QByteArray());
            ::raise(SIGTERM);
        });
    });
    poller.start(10);
    QTimer::singleShot(kSafetyTimeoutMs, [] { ::raise(SIGTERM); });

    const int status = runService(sink, m_system, [&] {
        StartedHandler started = startMainHandler(settings);
        port = started.port;
        // At this point the port is already open, but the factory has not returned, so readiness
        // must not have been announced yet.
        EXPECT_EQ(indexOfReport(readDatagrams(), "READY=1"), -1);
        return started;
    });
    clientReader.reset();
    // Fetches the reports that notifyReader had no chance to read because the event loop had
    // already ended.
    reports << readDatagrams();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join(QLatin1Char('|')));
    EXPECT_TRUE(connectedAtReady);
    EXPECT_EQ(greeting, QByteArray("helo Halvoran v" HV_EXPECTED_VERSION " Ready"));
    const qsizetype ready = indexOfReport(reports, "READY=1");
    const qsizetype stopping = indexOfReport(reports, "STOPPING=1");
    ASSERT_GE(ready, 0) << qPrintable(reports.join(QLatin1Char('|')));
    // This also proves that STOPPING=1 was sent at all: a missing report gives -1, which cannot be
    // greater than ready.
    EXPECT_GT(stopping, ready) << qPrintable(reports.join(QLatin1Char('|')));
    EXPECT_EQ(journal.entries, (QStringList{QStringLiteral("Halvoran started"), QStringLiteral("Halvoran stopped")}));

    // The client's connection ended with the service.
    ASSERT_GE(client, 0);
    // An empty array means that the stream ended. A connection still open after ten seconds would
    // give nullopt, which does not compare equal to it.
    EXPECT_EQ(readWithin(client, 10000), QByteArray());
    ::close(client);
}

// The foreground run on a port that another program holds says why and ends with a failure status
// instead of running deaf.
TEST_F(ServiceModeTest, foregroundOnATakenPortFailsWithTheReason)
{
    const int occupier = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(occupier, 0);
    // sin_port stays 0, so bind picks a free port and getsockname below writes its number back
    // into address. The occupier stays open until runForeground has returned, so the port cannot
    // become free in between.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(occupier, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(occupier, 1), 0);
    ASSERT_EQ(::getsockname(occupier, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QByteArray port = QByteArray::number(ntohs(address.sin_port));
    const QString settings = writeSettings("[service]\nlisten=127.0.0.1\nport=" + port + "\n");

    RecordingSink sink;
    EXPECT_EQ(runForeground(sink, [&] { return startMainHandler(settings); }), 1);
    ::close(occupier);

    EXPECT_TRUE(sink.infos.isEmpty()) << qPrintable(sink.infos.join(QLatin1Char('|')));
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors.first().startsWith(kStartFailed)) << qPrintable(sink.errors.first());
    EXPECT_TRUE(sink.errors.first().contains(QLatin1String("Address already in use."))) << qPrintable(sink.errors.first());
    EXPECT_TRUE(sink.errors.first().contains(QString::fromLatin1(port))) << qPrintable(sink.errors.first());
}

// A settings file the user named must exist: a typo in HALVORAN_CONFIG would otherwise start a service on
// settings nobody wrote. The default file may be missing (the defaults then hold).
TEST_F(ServiceModeTest, aNamedSettingsFileThatIsMissingStopsTheStart)
{
    const QString missing = QDir(m_dir.path()).filePath(QStringLiteral("halvoran.cnof"));
    const StartedHandler named = startMainHandler(missing, true);
    EXPECT_FALSE(named.object);
    EXPECT_TRUE(named.error.contains(missing)) << qPrintable(named.error);
    EXPECT_TRUE(named.error.contains(QLatin1String("does not exist"))) << qPrintable(named.error);

    // A link to a missing file is there as a directory entry but cannot be opened, so it must stop
    // the start as well. Only the presence of an error is checked, not its wording.
    const StartedHandler dangling = [&] {
        const QString link = QDir(m_dir.path()).filePath(QStringLiteral("link.conf"));
        QFile::link(missing, link);
        return startMainHandler(link, true);
    }();
    EXPECT_FALSE(dangling.object);
    EXPECT_FALSE(dangling.error.isEmpty());
}

TEST(ExposureWarning, onlyBeyondLoopbackWithoutAClientsList)
{
    const struct {
        const char* listen;
        const char* clients;
        bool warns;
    } cases[] = {
        {"127.0.0.1", "", false},  {"127.1.2.3", "", false}, {"::1", "", false},
        {"::ffff:127.0.0.1", "", false}, {"", "", true},     {"::", "", true},
        {"0.0.0.0", "", true},     {"192.168.1.5", "", true}, {"2001:db8::5", "", true},
        {"", "192.168.1.0/24", false}, {"::", "::1", false},
    };
    for (const auto& c : cases) {
        ServiceSettings settings;
        settings.listen = QString::fromLatin1(c.listen);
        QString error;
        const auto clients = ClientAllowList::parse(QByteArray(c.clients), error);
        ASSERT_TRUE(clients) << c.clients;
        settings.clients = *clients;
        const QString warning = exposureWarning(settings);
        EXPECT_EQ(!warning.isEmpty(), c.warns) << "listen=" << c.listen << " clients=" << c.clients;
        if (c.warns) {
            EXPECT_TRUE(warning.contains(QLatin1String("clients"))) << qPrintable(warning);
        }
    }
}

namespace {
// Global because qInstallMessageHandler takes a plain function pointer, which cannot capture a
// local list. Each case must clear it first.
QStringList g_warnings;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}
} // namespace

TEST_F(ServiceModeTest, listeningOnEveryAddressWithoutClientsWarnsOnceAtStart)
{
    for (const auto& [text, warnings] : {std::pair{QByteArray("listen=::\n"), 1}, std::pair{QByteArray(""), 0}}) {
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        StartedHandler started = startMainHandler(writeSettings("[service]\nport=0\n" + text));
        // Put back before the ASSERT, which may leave the test and would otherwise keep the
        // recorder installed for the tests that follow.
        qInstallMessageHandler(previous);
        ASSERT_TRUE(started.object) << qPrintable(started.error);
        EXPECT_EQ(g_warnings.filter(QStringLiteral("no clients setting")).size(), warnings) << text.constData();
    }
}

// The notify socket is open here, so a wrong READY=1 would really arrive. No notifier is needed:
// datagrams wait in the socket until they are read after runService returns. The single journal
// entry also shows that neither a start nor a stop was logged.
TEST_F(ServiceModeTest, neverReportsReadyWhenTheHandlerCannotStart)
{
    openNotifySocket();
    const QString settings = writeSettings("[service]\nport=not-a-number\n");
    Journal journal;
    RecordingSink sink;

    const int status = runService(sink, m_system, [&] { return startMainHandler(settings); });

    EXPECT_EQ(status, 1);
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors.first().startsWith(kStartFailed));
    EXPECT_TRUE(sink.errors.first().contains(QLatin1String("port"))) << qPrintable(sink.errors.first());
    const QStringList reports = readDatagrams();
    EXPECT_EQ(indexOfReport(reports, "READY=1"), -1) << qPrintable(reports.join(QLatin1Char('|')));
    ASSERT_EQ(journal.entries.size(), 1);
    EXPECT_TRUE(journal.entries.first().startsWith(kStartFailed));
}

} // namespace
