// hvtail run as a user would, against the real service on 127.0.0.1 with its log in a temporary folder.
#include "client/connection/tests/ConnectionTestSupport.h"
#include "client/connection/tests/SshServer.h"
#include "protocol/Version.h"
#include "service/tests/TailReference.h"
#include "tools/hvtail/tests/TailProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace {

// The tail as hvtail prints it: decoded, lines ended by LF; when the file is longer than the N + 1
// bytes fetched the tail began inside its first line, which is left out unless `cutLine` (--cut-line).
QByteArray printedTail(const QByteArray& file, qint64 n, bool cutLine = false)
{
    QByteArray text = QByteArray(LogSnapshot::fromReceived(referenceTail(file, n))->text()).replace("\r\n", "\n");
    if (!cutLine && file.size() > n + 1)
        text.remove(0, text.indexOf('\n') + 1);
    return text;
}

TEST(Hvtail, PrintsTheTailAndEnds)
{
    RealService service;
    service.write(sampleLines(0, 100));
    const struct {
        QStringList arguments;
        qint64 n;
        bool cutLine;
    } cases[] = {
        {{}, 2000, false},
        {{"-c", "3000"}, 3000, false},
        {{"--plain", "-c", "3000"}, 3000, false},
        {{"-c", "3000", "--cut-line"}, 3000, true},
        {{"--plain", "--cut-line", "-c", "3000"}, 3000, true},
        {{"-c0"}, 0, false},
        {{"-c", "100000"}, 100000, false},   // the whole file: nothing is cut
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(' ').toStdString();
        TailProcess tail(c.arguments + QStringList{service.address(), service.logPath()});
        EXPECT_EQ(tail.finish(), 0) << name;
        EXPECT_EQ(tail.out, printedTail(service.content(), c.n, c.cutLine)) << name;
        EXPECT_EQ(tail.err, "") << name;
    }
    EXPECT_NE(printedTail(service.content(), 3000), printedTail(service.content(), 3000, true));
}

TEST(Hvtail, PrintsTheTailOfAServiceOnIPv6)
{
    if (!QTcpServer().listen(QHostAddress(QStringLiteral("::1")), 0))
        GTEST_SKIP() << "IPv6 loopback ::1 is not available on this machine: IPv6 not tested";
    RealService service([](ServiceSettings& s) { s.listen = QStringLiteral("::1"); });
    service.write(sampleLines(0, 100));
    TailProcess tail({service.address(), service.logPath()});  // "[::1]:port"
    EXPECT_EQ(tail.finish(), 0) << tail.err.toStdString();
    EXPECT_EQ(tail.out, printedTail(service.content(), 2000));
}

int unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

TEST(Hvtail, ExitStatusesAndMessages)
{
    RealService service;
    service.write(sampleLines(0, 3));
    const QString missing = service.folder() + "/none.log";
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        QByteArray err;  // a part of what it writes to standard error
    } cases[] = {
        {"refused path", {service.address(), missing}, 1, "the service refused " + missing.toUtf8()},
        {"refused connection", {QStringLiteral("127.0.0.1:%1").arg(unusedPort()), missing}, 1,
         "error 10061: Connection refused."},
        {"unknown host", {"nohost.invalid", missing}, 1, "cannot connect to nohost.invalid: error 11001: Host not found."},
        {"no path", {service.address()}, 2, "HOST and PATH are needed"},
        {"bad byte count", {"-c", "12k", service.address(), missing}, 2, "not a number of bytes"},
        {"-c without a number", {service.address(), missing, "-c"}, 2, "option -c needs a number"},
        {"unknown option", {"-x", service.address(), missing}, 2, "unknown option '-x'"},
        {"bad port", {"127.0.0.1:70000", missing}, 2, "not a host or host:port"},
        {"path with a semicolon", {service.address(), "/var/log/a;b"}, 2, "cannot be asked for"},
        {"ssh host taken as an option", {"ssh://-oProxyCommand=x/var/log/a.log"}, 2, "not a host name ssh can take"},
        {"ssh address without a path", {"ssh://web"}, 2, "the log path is empty"},
        {"ssh address with a path and PATH", {"ssh://web/a.log", "/b.log"}, 2, "not a SOURCE"},
        {"a bad one of several sources", {"web1:/a.log", "web2:6000:b.log"}, 2,
         "not a SOURCE [NAME=]HOST[:PORT]:PATH or [NAME=]ssh://[USER@]HOST[:SSHPORT]/PATH (no ':' and absolute path "
         "after the host): 'web2:6000:b.log'"},
        {"a source with a bad name", {"web 1=web1:/a.log", "web2:/a.log"}, 2, "not a name"},
        {"unknown format", {"--format", "nonsense", "web1:/a.log", "web2:/a.log"}, 2, "unknown format 'nonsense'"},
        {"bad service port", {"--service-port", "0", "ssh://web/a.log"}, 2, "not a port from 1 to 65535"},
        {"help", {"--help"}, 0, ""},
    };
    for (const auto& c : cases) {
        TailProcess tail(c.arguments);
        EXPECT_EQ(tail.finish(), c.status) << c.name;
        EXPECT_TRUE(tail.err.contains(c.err)) << c.name << ": " << tail.err.toStdString();
        if (c.status != 0) {
            EXPECT_EQ(tail.out, "") << c.name;
        }
    }
    TailProcess help({"-h"});
    EXPECT_EQ(help.finish(), 0);
    EXPECT_TRUE(help.out.startsWith("Usage: hvtail [OPTION]... HOST[:PORT] PATH\n       hvtail [OPTION]... SOURCE...\n"));
    TailProcess version({"--version"});
    EXPECT_EQ(version.finish(), 0);
    EXPECT_EQ(version.out, QStringLiteral("hvtail %1.%2.%3\n")
                               .arg(protocol::kVersionMajor)
                               .arg(protocol::kVersionMinor)
                               .arg(protocol::kVersionRevision)
                               .toUtf8());
}

// A service that closes the connection before its greeting: the user is told why, plainly, with or
// without -f.
TEST(Hvtail, TurnedAwayBeforeTheGreetingSaysWhy)
{
    RealService service([](ServiceSettings& s) {
        QString why;
        s.clients = *ClientAllowList::parse("10.0.0.1", why);
    });
    service.write(sampleLines(0, 3));
    for (const QStringList& follow : {QStringList{}, QStringList{"-f"}}) {
        TailProcess tail(follow + QStringList{service.address(), service.logPath()});
        EXPECT_EQ(tail.finish(), 1) << follow.join(' ').toStdString();
        EXPECT_EQ(tail.err, "hvtail: cannot connect to " + service.address().toUtf8() +
                                ": the service is busy with another client or does not accept this address\n");
        EXPECT_EQ(tail.out, "");
    }
}

// A writer appends numbered lines while hvtail -f runs: every line comes out once, in order.
TEST(Hvtail, FollowPrintsEveryAppendedLineOnce)
{
    // Negotiated (appended bytes only, printed as they arrive) and plain (whole tails aligned).
    for (const QStringList& level : {QStringList{}, QStringList{"--plain"}}) {
        RealService service;
        service.write(sampleLines(0, 50));
        TailProcess tail(level + QStringList{"-f", "-c", "1000000", service.address(), service.logPath()});
        const QByteArray first = printedTail(service.content(), 1000000);
        ASSERT_TRUE(tail.waitOut(first));

        // 100 lines a second for two seconds, one write each.
        constexpr int kLines = 200;
        int written = 0;
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            if (written < kLines)
                service.append(sampleLines(1000 + written++, 1));
        });
        writer.start(10);
        ASSERT_TRUE(waitUntil([&] { return written == kLines; }, 60000));
        const QByteArray last = sampleLines(1000 + kLines - 1, 1);
        ASSERT_TRUE(tail.waitOut(last));
        tail.interrupt();
        EXPECT_EQ(tail.finish(), 0);
        EXPECT_EQ(tail.out, first + sampleLines(1000, kLines)) << level.join(' ').toStdString();
        EXPECT_EQ(tail.err, "");
    }
}

// With a tail far shorter than what each change appends, hvtail -f still prints every line once: the
// service streams everything appended since the end the client holds.
TEST(Hvtail, FollowWithASmallTailLosesNothing)
{
    RealService service;
    service.write(sampleLines(0, 5));
    // The first tail: the last two lines whole (the cut one before them is left out).
    TailProcess tail({"-f", "-c", "250", service.address(), service.logPath()});
    const QByteArray first = printedTail(service.content(), 250);
    ASSERT_EQ(first, sampleLines(3, 2));
    ASSERT_TRUE(tail.waitOut(first));
    // Bursts of 20 lines (over 2 KB each, eight times the tail), 100 of them.
    constexpr int kBursts = 100;
    constexpr int kPerBurst = 20;
    int bursts = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (bursts < kBursts)
            service.append(sampleLines(1000 + kPerBurst * bursts++, kPerBurst));
    });
    writer.start(5);
    ASSERT_TRUE(waitUntil([&] { return bursts == kBursts; }, 60000));
    ASSERT_TRUE(tail.waitOut(sampleLines(1000 + kBursts * kPerBurst - 1, 1)));
    tail.interrupt();
    EXPECT_EQ(tail.finish(), 0);
    EXPECT_EQ(tail.out, first + sampleLines(1000, kBursts * kPerBurst));
    EXPECT_EQ(tail.err, "");
}

TEST(Hvtail, FollowsALogRotatedByRename)
{
    RealService service;
    service.write(sampleLines(0, 20));
    TailProcess tail({"-f", "-c", "100000", service.address(), service.logPath()});
    const QByteArray first = printedTail(service.content(), 100000);
    ASSERT_TRUE(tail.waitOut(first));
    ASSERT_TRUE(QFile::rename(service.logPath(), service.logPath() + ".1"));
    service.write(sampleLines(500, 3));
    ASSERT_TRUE(tail.waitOut(sampleLines(500, 3)));
    EXPECT_TRUE(tail.err.contains("was replaced or cut; its new tail follows")) << tail.err.toStdString();
    tail.interrupt();
    EXPECT_EQ(tail.finish(), 0);
    EXPECT_EQ(tail.out, first + sampleLines(500, 3));
}

TEST(Hvtail, FollowReconnectsAndPrintsNothingTwice)
{
    RealService service;
    service.write(sampleLines(0, 20));
    TailProcess tail({"-f", "-c", "100000", service.address(), service.logPath()});
    const QByteArray first = printedTail(service.content(), 100000);
    ASSERT_TRUE(tail.waitOut(first));
    service.stop();
    ASSERT_TRUE(tail.waitErr("the service closed the connection; connecting again in 1 s"));
    service.append(sampleLines(20, 2));
    service.start();
    ASSERT_TRUE(tail.waitOut(sampleLines(20, 2)));
    tail.interrupt();
    EXPECT_EQ(tail.finish(), 0);
    EXPECT_EQ(tail.out, first + sampleLines(20, 2));
}

TEST(Hvtail, AClosedOutputEndsItQuietly)
{
    RealService service;
    service.write(sampleLines(0, 5));
    // The reader takes one line and leaves; hvtail finds out at its next write.
    QProcess shell;
    shell.start("bash", {"-c", "\"$0\" -f \"$1\" \"$2\" | head -n 1; echo \"status ${PIPESTATUS[0]}\" >&2",
                         HV_HVTAIL_PATH, service.address(), service.logPath()});
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
        out += shell.readAllStandardOutput();
        return out.contains('\n');
    }));
    service.append(sampleLines(5, 1));
    ASSERT_TRUE(waitUntil([&] { return shell.state() == QProcess::NotRunning; }));
    EXPECT_EQ(shell.readAllStandardError(), "status 0\n");
}

// hvtail with its standard output and error on a real pseudo-terminal, as a webmaster runs it. The
// terminal is raw, so what arrives is exactly what hvtail wrote.
class TerminalRun {
public:
    explicit TerminalRun(const QStringList& arguments)
    {
        std::vector<QByteArray> bytes{QByteArray(HV_HVTAIL_PATH)};
        for (const QString& a : arguments)
            bytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        termios raw{};
        ::cfmakeraw(&raw);
        m_pid = ::forkpty(&m_master, nullptr, &raw, nullptr);
        if (m_pid == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (m_master >= 0)
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~TerminalRun()
    {
        if (m_pid > 0 && m_status == -2) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    bool started() const { return m_pid > 0 && m_master >= 0; }

    // Everything written to the terminal until hvtail ended; its exit status (-1: killed or late).
    int finish()
    {
        waitUntil([&] {
            pump();
            int status = 0;
            if (m_status == -2 && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return m_status != -2 && m_ended;
        });
        pump();
        return m_status == -2 ? -1 : m_status;
    }

    QByteArray out;

private:
    void pump()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                out.append(buffer, n);
                continue;
            }
            // EIO: the last holder of the terminal's other side has closed it.
            if (n == 0 || (n < 0 && errno == EIO))
                m_ended = true;
            return;
        }
    }

    pid_t m_pid = -1;
    int m_master = -1;
    int m_status = -2;  // -2 while running
    bool m_ended = false;
};

// A visitor's escape sequences and direction overrides reach a terminal as visible escapes; a pipe
// and --raw get the bytes as they are.
TEST(Hvtail, ControlCharactersAreEscapedOnlyOnATerminal)
{
    RealService service;
    const QByteArray hostile = "6.6.6.6 - - \"GET /\x1b[2J\x1b]0;owned\x07\x1b[6n\tx HTTP/1.1\" 200 5 \"-\" "
                               "\"\xe2\x80\xae" "evil\xc2\x9b\x9b\x7f\"\n";
    const QByteArray shown = "6.6.6.6 - - \"GET /\\x1b[2J\\x1b]0;owned\\x07\\x1b[6n\tx HTTP/1.1\" 200 5 \"-\" "
                             "\"\\u202eevil\\u009b\\x9b\\x7f\"\n";
    service.write(sampleLines(0, 2) + hostile);
    const QStringList arguments{"-c", "100000", service.address(), service.logPath()};

    TerminalRun terminal(arguments);
    ASSERT_TRUE(terminal.started());
    EXPECT_EQ(terminal.finish(), 0);
    EXPECT_EQ(terminal.out, sampleLines(0, 2) + shown);

    TerminalRun rawTerminal(QStringList{"--raw"} + arguments);
    ASSERT_TRUE(rawTerminal.started());
    EXPECT_EQ(rawTerminal.finish(), 0);
    EXPECT_EQ(rawTerminal.out, sampleLines(0, 2) + hostile);

    TailProcess pipe(arguments);
    EXPECT_EQ(pipe.finish(), 0);
    EXPECT_EQ(pipe.out, sampleLines(0, 2) + hostile);
}

// ssh://user@host:port/path through a real sshd: the tail arrives through the forward; a refused key
// ends with ssh's own message and status 1.
TEST(Hvtail, ThroughSsh)
{
    SshServer sshd;
    if (!sshd.skipReason().isEmpty())
        GTEST_SKIP() << sshd.skipReason().toStdString();
    RealService service;
    service.write(sampleLines(0, 30));
    const QString address =
        QStringLiteral("ssh://%1@127.0.0.1:%2%3").arg(SshServer::user()).arg(sshd.port()).arg(service.logPath());
    const QStringList arguments{"-c", "3000", "--service-port", QString::number(service.port()), address};
    {
        SshOptions options(sshd.clientOptions());
        TailProcess tail(arguments);
        EXPECT_EQ(tail.finish(), 0) << tail.err.toStdString();
        EXPECT_EQ(tail.out, printedTail(service.content(), 3000));
        EXPECT_EQ(tail.err, "");
    }
    {
        SshOptions options("-F /dev/null -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no "
                           "-o IdentitiesOnly=yes -o IdentityFile=/nonexistent -o LogLevel=ERROR");
        TailProcess tail(arguments);
        EXPECT_EQ(tail.finish(), 1);
        EXPECT_TRUE(tail.err.contains("ssh: ") && tail.err.contains("Permission denied")) << tail.err.toStdString();
        EXPECT_EQ(tail.out, "");
    }
}

// The pids of the running children of `parent` named `name`, from /proc.
std::vector<pid_t> childrenNamed(qint64 parent, const QByteArray& name)
{
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[0] != "Z" && rest[1].toLongLong() == parent)
            found.push_back(pid);
    }
    return found;
}

// ssh ends when hvtail is killed outright, which gives hvtail no chance to stop it.
TEST(Hvtail, SshEndsWhenHvtailIsKilled)
{
    SshServer sshd;
    if (!sshd.skipReason().isEmpty())
        GTEST_SKIP() << sshd.skipReason().toStdString();
    RealService service;
    service.write(sampleLines(0, 5));
    SshOptions options(sshd.clientOptions());
    TailProcess tail({"-f", "--service-port", QString::number(service.port()),
                      QStringLiteral("ssh://%1@127.0.0.1:%2%3").arg(SshServer::user()).arg(sshd.port()).arg(service.logPath())});
    ASSERT_TRUE(tail.waitOut(printedTail(service.content(), 5, true))) << tail.err.toStdString();
    const std::vector<pid_t> ssh = childrenNamed(tail.pid(), "ssh");
    ASSERT_EQ(ssh.size(), 1u);

    tail.killHard();
    // Gone, or a zombie nobody has reaped yet (a container's first process may not reap).
    EXPECT_TRUE(waitUntil([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(ssh[0]));
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    }, 30000)) << "ssh outlived the killed hvtail";
}

}  // namespace
