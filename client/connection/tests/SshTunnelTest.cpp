// The ssh:// way in: the address rules, ssh's arguments, and the client connection through a real
// sshd started by the test on a loopback port (skipped, with the reason, where sshd cannot run).
#include "client/connection/ClientConnection.h"
#include "client/connection/SshTunnel.h"

#include "ConnectionTestSupport.h"
#include "SshServer.h"
#include "service/tests/TailReference.h"

#include <gtest/gtest.h>

namespace {

TEST(SshTunnel, AddressesAndWhatIsRefused)
{
    const struct {
        const char* address;
        bool valid;
        const char* user;
        const char* host;
        int sshPort;
        const char* path;
    } cases[] = {
        {"ssh://web.example.org", true, "", "web.example.org", 0, ""},
        {"ssh://ana@web.example.org:2222/var/log/apache2/access.log", true, "ana", "web.example.org", 2222,
         "/var/log/apache2/access.log"},
        {"  ssh://ana.b_c-d@10.0.0.7/  ", true, "ana.b_c-d", "10.0.0.7", 0, "/"},
        {"ssh://[::1]:22/x.log", true, "", "::1", 22, "/x.log"},
        {"ssh://root@[fe80::1%eth0]", true, "root", "fe80::1%eth0", 0, ""},
        {"ssh://-oProxyCommand=touch%20x", false},
        {"ssh://-x@host", false},
        {"ssh://ana@-host", false},
        {"ssh://a b@host", false},
        {"ssh://ana@host name", false},
        {"ssh://ana@@host", false},
        {"ssh://a,b@host", false},
        {"ssh://%h@host", false},
        {"ssh://host\t", true, "", "host", 0, ""},  // blanks around the whole field are trimmed
        {"ssh://ho\x01st", false},
        {"ssh://", false},
        {"ssh://ana@", false},
        {"ssh://host:", false},
        {"ssh://host:0", false},
        {"ssh://host:65536", false},
        {"ssh://host:22x", false},
        {"ssh://[::1", false},
        {"ssh://[::1]x", false},
        {"ssh://[host]", false},
        {"web.example.org", false},
    };
    for (const auto& c : cases) {
        QString error;
        QString path;
        const std::optional<SshTunnel::Target> target = SshTunnel::parse(QString::fromUtf8(c.address), error, &path);
        // An ASSERT because the checks below dereference target: a valid row that fails to parse
        // ends the test here instead of reading an empty optional.
        ASSERT_EQ(target.has_value(), c.valid) << c.address << ": " << error.toStdString();
        if (!c.valid) {
            EXPECT_FALSE(error.isEmpty()) << c.address;
            continue;
        }
        EXPECT_EQ(target->user, c.user) << c.address;
        EXPECT_EQ(target->host, c.host) << c.address;
        EXPECT_EQ(target->sshPort, c.sshPort) << c.address;
        EXPECT_EQ(path, c.path) << c.address;
    }
}

TEST(SshTunnel, ArgumentsKeepTheDestinationFromBeingAnOption)
{
    SshTunnel::Target target;
    target.user = "ana";
    target.host = "web.example.org";
    target.sshPort = 2222;
    target.servicePort = 6000;
    // No local port anywhere: the bytes go over ssh's standard input and output. Connection sharing
    // is off before the user's options, so theirs cannot turn it on (ssh keeps the first value).
    EXPECT_EQ(SshTunnel::arguments(target, {"-i", "/k ey", "-o", "ControlMaster=auto"}),
              (QStringList{"-W", "127.0.0.1:6000", "-o", "BatchMode=yes", "-o", "ControlMaster=no", "-o",
                           "ControlPath=none", "-o", "LogLevel=VERBOSE", "-i", "/k ey", "-o", "ControlMaster=auto",
                           "-p", "2222", "-l", "ana", "--", "web.example.org"}));
    // The first ten entries are the fixed ones, from -W to LogLevel=VERBOSE, and mid(10) drops
    // them. What is left shows that an empty user adds no -l and an sshPort of 0 no -p.
    EXPECT_EQ(SshTunnel::arguments(SshTunnel::Target{{}, "h", 0, 5998}, {}).mid(10), (QStringList{"--", "h"}));
}

TEST(SshTunnel, ConnectionThroughARealSshd)
{
    SshServer sshd;
    if (!sshd.skipReason().isEmpty())
        GTEST_SKIP() << sshd.skipReason().toStdString();
    // Has to be set before connect(), as the connection takes ssh's options from the environment.
    // Locals are destroyed in reverse order, so the connection is gone before the variable is
    // restored and sshd is stopped.
    SshOptions options(sshd.clientOptions());
    RealService service;
    service.write(sampleLines(0, 40));
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    connection.setSshServicePort(service.port());
    // The 3000 has to match the one given to referenceTail() below, or the expected text would
    // cover another stretch of the log.
    connection.currentFields = [&] { return ClientConnection::Fields{"3000", service.logPath()}; };
    const QString address = QStringLiteral("ssh://%1@127.0.0.1:%2").arg(SshServer::user()).arg(sshd.port());
    connection.connect(address);
    // connect() returns while the tunnel is still being opened, so each later result has to be
    // waited for.
    EXPECT_TRUE(connection.isConnecting());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1 || !rec.errors.empty(); }, 30000)) << rec.lines.join('\n').toStdString();
    EXPECT_EQ(rec.logs[0]->text(), LogSnapshot::fromReceived(referenceTail(service.content(), 3000))->text());
    EXPECT_EQ(rec.lines.mid(0, 2), (QStringList{"Abriendo túnel ssh a 127.0.0.1...", "Túnel ssh abierto"}));

    // A change is announced through the tunnel like any other.
    service.append(sampleLines(40, 2));
    // Nothing is requested here: the second log has to arrive on the open connection because the
    // file grew.
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 2; }, 30000));
    EXPECT_EQ(rec.logs[1]->text(), LogSnapshot::fromReceived(referenceTail(service.content(), 3000))->text());

    connection.disconnect();
    // The end of disconnect() is waited for before connecting again, whereas closeNow() below has
    // to leave the connection closed by the time it returns.
    ASSERT_TRUE(waitUntil([&] { return !connection.isConnected(); }));
    // The next connection opens a tunnel of its own.
    connection.connect(address);
    // The recorder is still the one from the first connection, with two logs in it, so the first
    // log of the new tunnel is the third.
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 3; }, 30000)) << rec.lines.join('\n').toStdString();
    connection.closeNow();
    EXPECT_FALSE(connection.isConnected());
}

// ssh's own reason reaches the event log and the owner; no connection, no password prompt.
TEST(SshTunnel, SshFailuresShowSshsMessage)
{
    SshServer sshd;
    if (!sshd.skipReason().isEmpty())
        GTEST_SKIP() << sshd.skipReason().toStdString();
    QTcpServer closedPort;
    closedPort.listen(QHostAddress::LocalHost, 0);
    // Listening on port 0 lets the system pick a free port. Its number has to be read before
    // close(), since a closed server reports 0; afterwards a connection to that port is refused.
    const int unused = closedPort.serverPort();
    closedPort.close();
    // The first row reaches sshd but has no key to offer, and the server's configuration turns
    // passwords off, so the login fails. The second has the right key and the wrong port, so it
    // fails before any login.
    const struct {
        const char* name;
        QString options;
        int sshPort;
        const char* message;  // a part of ssh's message
    } cases[] = {
        {"no key the server knows", "-F /dev/null -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no "
                                    "-o IdentitiesOnly=yes -o IdentityFile=/nonexistent -o LogLevel=ERROR",
         sshd.port(), "Permission denied"},
        {"nothing listens on the ssh port", sshd.clientOptions(), unused, "Connection refused"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so one row's options are gone before the next row sets its own.
        SshOptions options(c.options);
        ClientConnection connection;
        ConnectionRecorder rec(connection);
        QStringList failures;
        connection.onSshFailed = [&](const QString& message) { failures << message; };
        connection.connect(QStringLiteral("ssh://%1@127.0.0.1:%2").arg(SshServer::user()).arg(c.sshPort));
        ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }, 30000)) << c.name;
        EXPECT_TRUE(failures[0].contains(c.message)) << c.name << ": " << failures[0].toStdString();
        EXPECT_TRUE(rec.lines.contains("ssh: " + failures[0])) << c.name;
        EXPECT_FALSE(connection.isConnected()) << c.name;
        EXPECT_FALSE(connection.isConnecting()) << c.name;
        // When ssh itself fails, no state is ever recorded. The next test, where the login works
        // and only the forward fails, waits for one instead.
        EXPECT_TRUE(rec.states.empty()) << c.name;
    }
}

// No service behind the forward: ssh says so, and its words reach the event log.
TEST(SshTunnel, NoServiceBehindTheForwardShowsSshsWords)
{
    SshServer sshd;
    if (!sshd.skipReason().isEmpty())
        GTEST_SKIP() << sshd.skipReason().toStdString();
    SshOptions options(sshd.clientOptions());
    QTcpServer closedPort;
    closedPort.listen(QHostAddress::LocalHost, 0);
    const int unused = closedPort.serverPort();
    closedPort.close();
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    // Here the unused port is the service's, not ssh's: the address below still names the running
    // sshd, so the login succeeds and only the forward finds nobody.
    connection.setSshServicePort(unused);
    connection.connect(QStringLiteral("ssh://%1@127.0.0.1:%2").arg(SshServer::user()).arg(sshd.port()));
    // Neither connected nor connecting also describes a connection that never started, so a
    // recorded state is required as well before the attempt counts as over.
    ASSERT_TRUE(waitUntil([&] { return !rec.states.empty() && !connection.isConnected() && !connection.isConnecting(); },
                          30000))
        << rec.lines.join('\n').toStdString();
    EXPECT_TRUE(connection.sshNote().contains("open failed")) << connection.sshNote().toStdString();
    EXPECT_TRUE(rec.lines.contains("ssh: " + connection.sshNote())) << rec.lines.join('\n').toStdString();
}

TEST(SshTunnel, MalformedAddressIsOneLineAndNoAttempt)
{
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    connection.connect("ssh://-oProxyCommand=x");
    // Checked without a wait: the address is refused inside connect(), so this test needs neither
    // sshd nor a service.
    EXPECT_FALSE(connection.isConnecting());
    ASSERT_EQ(rec.lines.size(), 1);
    EXPECT_TRUE(rec.lines[0].startsWith("Dirección no válida: ssh://-oProxyCommand=x")) << rec.lines[0].toStdString();
}

}  // namespace
