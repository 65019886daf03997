// The service over IPv6: a real LogService listening on ::1 or on every address (IPv6 and IPv4 on one
// socket) serves real clients, and the clients setting judges IPv6 callers by its IPv6 entries and
// IPv4 callers of the dual-stack listener by their IPv4 form. Skipped without an IPv6 loopback.
#include "service/LogService.h"

#include "RawClient.h"
#include "TailReference.h"
#include "protocol/Protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QHostAddress kV6Loopback(QStringLiteral("::1"));
const QHostAddress kV4Loopback(QStringLiteral("127.0.0.1"));

bool ipv6LoopbackAvailable()
{
    QTcpServer probe;
    return probe.listen(kV6Loopback, 0);
}

class ServiceIPv6Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ipv6LoopbackAvailable())
            GTEST_SKIP() << "IPv6 loopback ::1 is not available on this machine: IPv6 not tested";
        ASSERT_TRUE(m_root.isValid());
        QFile log(m_root.filePath("access.log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(kLog);
    }

    void startService(const QString& listen, const QByteArray& clients = {}, quint16 port = 0)
    {
        ServiceSettings settings;
        QString error;
        const auto list = ClientAllowList::parse(clients, error);
        ASSERT_TRUE(list) << error.toStdString();
        settings.clients = *list;
        settings.allow = {m_root.path()};
        settings.port = port;
        settings.listen = listen;
        m_service = std::make_unique<LogService>(settings);
        ASSERT_GT(m_service->ListeningPort(), 0);
    }

    // Greeted, configured and given the whole log.
    void expectServed(const QHostAddress& to)
    {
        RawClient client;
        ASSERT_TRUE(client.connectTo(m_service->ListeningPort(), {}, to)) << to.toString().toStdString();
        ASSERT_EQ(client.ask("hello", protocol::greeting().size()), protocol::greeting());
        const QByteArray config = protocol::configMessage(1 << 20, QFile::encodeName(m_root.filePath("access.log")));
        ASSERT_EQ(client.ask(config, 4), protocol::kConfigAccepted);
        const QByteArray chunk = protocol::logDataMessage(referenceTail(kLog, 1 << 20));
        EXPECT_EQ(client.ask(protocol::kSendLog, chunk.size()), chunk);
        EXPECT_EQ(client.ask(protocol::kNextChunk, 4), protocol::kLogEnd);
    }

    // Closed before any answer.
    void expectRefused(const QHostAddress& to)
    {
        RawClient client;
        ASSERT_TRUE(client.connectTo(m_service->ListeningPort(), {}, to)) << to.toString().toStdString();
        client.send("hello");
        EXPECT_TRUE(client.waitClosed()) << to.toString().toStdString();
        EXPECT_EQ(client.collectFor(0), QByteArray()) << to.toString().toStdString();
    }

    static constexpr char kLog[] = "2001:db8::1 - - [01/Jan/2026] \"GET / HTTP/1.1\" 200 5\n";
    QTemporaryDir m_root;
    std::unique_ptr<LogService> m_service;
};

TEST_F(ServiceIPv6Test, ListeningOnIPv6LoopbackServesAClient)
{
    // A port free for IPv6 and IPv4 alike, so the IPv4 side below is ours to test.
    quint16 port = 0;
    {
        QTcpServer both;
        ASSERT_TRUE(both.listen(QHostAddress::Any, 0));
        port = both.serverPort();
    }
    startService(QStringLiteral("::1"), {}, port);
    expectServed(kV6Loopback);
    // ::1 only: the same port on 127.0.0.1 is still free (a dual-stack or IPv4 listener would hold it).
    QTcpServer v4;
    EXPECT_TRUE(v4.listen(kV4Loopback, port)) << v4.errorString().toStdString();
}

TEST_F(ServiceIPv6Test, EveryAddressByDefaultServesIPv6AndIPv4)
{
    for (const QString& listen : {QString(), QStringLiteral("::")}) {
        SCOPED_TRACE(listen.toStdString());
        startService(listen);
        expectServed(kV6Loopback);
        expectServed(kV4Loopback);
    }
}

TEST_F(ServiceIPv6Test, ClientsSettingJudgesIPv6AndDualStackCallers)
{
    const struct {
        const char* clients;
        bool v6Served;  // a caller from ::1
        bool v4Served;  // a caller from 127.0.0.1, seen by the dual-stack listener as ::ffff:127.0.0.1
    } cases[] = {
        {"::1", true, false},
        {"127.0.0.1", false, true},
        {"::1, 127.0.0.0/8", true, true},
        {"::/0", true, false},
        {"2001:db8::/32", false, false},
        {"::ffff:127.0.0.0/104", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clients);
        startService(QString(), c.clients);
        if (c.v6Served)
            expectServed(kV6Loopback);
        else
            expectRefused(kV6Loopback);
        if (c.v4Served)
            expectServed(kV4Loopback);
        else
            expectRefused(kV4Loopback);
    }
}

} // namespace
