// The service under hostile or unlucky use: a client that asks without reading, a relay that cuts
// both directions into small pieces, resets in the middle of transfers. Real LogService on 127.0.0.1,
// real files; every wait is bounded and event-driven.
#include "service/LogService.h"

#include "RawClient.h"
#include "TailReference.h"
#include "UnreadingClient.h"
#include "protocol/Protocol.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <stdio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Every test runs with one client slot and with the default number of slots.
class ReliabilityTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("logs"));
        ServiceSettings settings;
        settings.allow = {QFile::decodeName(path("logs"))};
        settings.port = 0;
        settings.listen = "127.0.0.1";
        settings.maxClients = GetParam();
        m_service = std::make_unique<LogService>(settings);
    }

    QByteArray path(const QByteArray& relative) const { return QFile::encodeName(m_root.path()) + '/' + relative; }

    void writeFile(const QByteArray& relative, const QByteArray& content)
    {
        QFile f(QFile::decodeName(path(relative)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), content.size());
    }

    static QByteArray logLines(int count, int width)
    {
        QByteArray content;
        for (int i = 0; i < count; ++i)
            content += QByteArray::number(i).rightJustified(width, 'x') + "\r\n";
        return content;
    }

    QTemporaryDir m_root;
    std::unique_ptr<LogService> m_service;
};

// Thousands of requests from a client that reads nothing: the service stops taking requests while
// about a megabyte of answers waits, and once the client reads, every answer arrives in order.
TEST_P(ReliabilityTest, ClientThatDoesNotReadKeepsTheServiceSmall)
{
    const QByteArray content = logLines(80, 50);  // one chunk of about 4.5 KB
    writeFile("logs/small.log", content);
    const QByteArray answer = protocol::logDataMessage(referenceTail(content, 1 << 30));
    ASSERT_LT(answer.size(), protocol::kChunkSize + 5);

    UnreadingClient client(m_service->ListeningPort());
    ASSERT_TRUE(client.connected());
    client.queue(protocol::configMessage(1 << 30, path("logs/small.log")));
    ASSERT_TRUE(waitUntil([&] { client.readSome(); return client.received().size() >= 4; }, RawClient::kTimeoutMs));
    ASSERT_EQ(client.received(), protocol::kConfigAccepted);
    client.received().clear();

    constexpr int kRequests = 2500;  // about 11 MB of answers, well beyond what the system buffers
    client.queue(QByteArray(protocol::kSendLog).repeated(kRequests));
    qint64 peak = 0;
    const auto watch = [&] {
        client.pushSome();
        peak = qMax(peak, m_service->UnsentBytes());
        return false;
    };
    // Long enough for an unbounded service to take in every request and queue all its answers.
    waitUntil([&] { watch(); return peak >= LogService::kHighWaterBytes; }, RawClient::kTimeoutMs);
    waitUntil(watch, 300);
    EXPECT_GE(peak, LogService::kHighWaterBytes / 2) << "the test did not fill the service's output";
    EXPECT_LT(peak, LogService::kHighWaterBytes + 2 * answer.size()) << "answers piled up without limit";

    const qsizetype expected = qsizetype(kRequests) * answer.size();
    ASSERT_TRUE(waitUntil([&] {
        client.pushSome();
        client.readSome();
        peak = qMax(peak, m_service->UnsentBytes());
        return client.received().size() >= expected;
    }, 60000)) << client.received().size() << " of " << expected;
    EXPECT_TRUE(client.allSent());
    EXPECT_LT(peak, LogService::kHighWaterBytes + 2 * answer.size());
    EXPECT_TRUE(client.received() == answer.repeated(kRequests)) << "answers lost or out of order";
}

// Sits between a client and the service and passes every byte on in pieces of 1 to 100 bytes, each
// written in its own turn of the loop, in both directions.
class ChoppingRelay {
public:
    explicit ChoppingRelay(int servicePort) : m_servicePort(servicePort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_client.reset(m_server.nextPendingConnection());
            m_service = std::make_unique<QTcpSocket>();
            m_service->connectToHost(QHostAddress::LocalHost, quint16(m_servicePort));
            for (QTcpSocket* s : {m_client.get(), m_service.get()})
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(m_client.get(), &QTcpSocket::readyRead, [this] { m_toService += m_client->readAll(); });
            QObject::connect(m_service.get(), &QTcpSocket::readyRead, [this] { m_toClient += m_service->readAll(); });
        });
        QObject::connect(&m_pump, &QTimer::timeout, [this] {
            pass(m_toService, m_service.get());
            pass(m_toClient, m_client.get());
        });
        m_pump.start(0);
    }
    int port() const { return m_server.serverPort(); }

private:
    void pass(QByteArray& pending, QTcpSocket* to)
    {
        if (pending.isEmpty() || !to || to->state() != QAbstractSocket::ConnectedState)
            return;
        const qsizetype piece = qMin<qsizetype>(pending.size(), 1 + m_random.bounded(100));
        to->write(pending.left(piece));
        to->flush();
        pending.remove(0, piece);
    }

    int m_servicePort;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_client;
    std::unique_ptr<QTcpSocket> m_service;
    QByteArray m_toService;
    QByteArray m_toClient;
    QTimer m_pump;
    QRandomGenerator m_random{20261215};
};

// Every request cut into pieces and merged with its neighbours, every answer cut likewise: each of
// many transfers still arrives whole, in order, and nothing extra is answered.
TEST_P(ReliabilityTest, RelayCuttingBothDirectionsChangesNothing)
{
    const QByteArray content = logLines(300, 60);  // about 19 KB encoded: four chunks
    writeFile("logs/relay.log", content);
    const QList<QByteArray> chunks = referenceChunks(referenceTail(content, 1 << 30));
    ASSERT_EQ(chunks.size(), 4);
    ChoppingRelay relay(m_service->ListeningPort());
    RawClient client;
    ASSERT_TRUE(client.connectTo(relay.port()));
    ASSERT_EQ(client.ask("hello", protocol::greeting().size()), protocol::greeting());
    ASSERT_EQ(client.ask(protocol::configMessage(1 << 30, path("logs/relay.log")), 4), protocol::kConfigAccepted);
    for (int transfer = 0; transfer < 40; ++transfer) {
        client.send(protocol::kSendLog);
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const QByteArray expected = protocol::logDataMessage(chunks[i]);
            ASSERT_EQ(client.read(expected.size()), expected) << "transfer " << transfer << " chunk " << i;
            client.send(protocol::kNextChunk);
        }
        ASSERT_EQ(client.read(4), protocol::kLogEnd) << "transfer " << transfer;
    }
    // Two requests in one write, cut anywhere by the relay: two answers.
    client.send("hello\\cfg numb=5;logp=" + path("logs/none.log") + ";");
    EXPECT_EQ(client.read(protocol::greeting().size() + 4), protocol::greeting() + protocol::kConfigRefused);
    EXPECT_EQ(client.collectFor(300), QByteArray());
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Clients that vanish with a reset in the middle of a transfer leave nothing behind: no descriptor,
// no slot taken, and the next client is served in full.
TEST_P(ReliabilityTest, ResetsMidTransferLeaveNothingBehind)
{
    const QByteArray content = logLines(400, 60);
    writeFile("logs/reset.log", content);
    const QByteArray firstChunk = protocol::logDataMessage(referenceChunks(referenceTail(content, 1 << 30))[0]);
    {
        // Configured once first: the change watch holds a descriptor of its own from then on.
        RawClient first;
        ASSERT_TRUE(first.connectTo(m_service->ListeningPort()));
        ASSERT_EQ(first.ask(protocol::configMessage(1 << 30, path("logs/reset.log")), 4), protocol::kConfigAccepted);
        first.disconnect();
        ASSERT_TRUE(first.waitClosed());
        waitUntil([] { return false; }, 200);
    }
    const int before = openDescriptors();
    for (int i = 0; i < 100; ++i) {
        RawClient client;
        ASSERT_TRUE(client.connectTo(m_service->ListeningPort())) << i;
        client.send(protocol::configMessage(1 << 30, path("logs/reset.log")) + protocol::kSendLog);
        ASSERT_EQ(client.read(4 + firstChunk.size()), protocol::kConfigAccepted + firstChunk) << i;
        client.reset();
    }
    RawClient last;
    ASSERT_TRUE(last.connectTo(m_service->ListeningPort()));
    ASSERT_EQ(last.ask("hello", protocol::greeting().size()), protocol::greeting());
    last.send(protocol::kSendLog);
    const QList<QByteArray> chunks = referenceChunks(referenceTail(content, 1 << 30));
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QByteArray expected = protocol::logDataMessage(chunks[i]);
        ASSERT_EQ(last.read(expected.size()), expected) << "chunk " << i;
        last.send(protocol::kNextChunk);
    }
    EXPECT_EQ(last.read(4), protocol::kLogEnd);
    last.disconnect();
    ASSERT_TRUE(last.waitClosed());
    // The service closes its side of the last connection on its next turn.
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= before; }, RawClient::kTimeoutMs))
        << openDescriptors() << " descriptors open, " << before << " before";
}

// The folder swap race through the whole service: while a thread keeps exchanging a folder with a link
// to a folder outside, no transfer ever carries the outside file. The folder swapped is a sub-folder
// of the allowed one, the allowed folder itself, or its parent.
TEST_P(ReliabilityTest, FolderSwapNeverLeaksThroughTheService)
{
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath("logs/realdir"));
    ASSERT_TRUE(root.mkpath("tree/allowed"));
    ASSERT_TRUE(root.mkpath("secret/realdir"));
    ASSERT_TRUE(root.mkpath("secret/allowed"));
    writeFile("logs/realdir/race.log", "inside\n");
    writeFile("tree/allowed/race.log", "inside\n");
    for (const char* outside : {"secret/race.log", "secret/realdir/race.log", "secret/allowed/race.log"})
        writeFile(outside, "SECRET\n");
    const struct {
        const char* name;
        QByteArray allowed;
        QByteArray swapped;
        QByteArray request;
    } cases[] = {
        {"sub-folder", "logs", "logs/realdir", "logs/realdir/race.log"},
        {"allowed folder", "tree/allowed", "tree/allowed", "tree/allowed/race.log"},
        {"parent of the allowed folder", "tree/allowed", "tree", "tree/allowed/race.log"},
    };
    for (const auto& c : cases) {
        ServiceSettings settings;
        settings.allow = {QFile::decodeName(path(c.allowed))};
        settings.port = 0;
        settings.listen = "127.0.0.1";
        settings.maxClients = GetParam();
        LogService service(settings);
        const QByteArray link = path(c.swapped + "-swap");
        ASSERT_EQ(::symlink(path("secret").constData(), link.constData()), 0);
        std::atomic<bool> stop{false};
        std::atomic<long> exchanges{0};
        std::thread swapper([&] {
            while (!stop.load())
                if (::renameat2(AT_FDCWD, path(c.swapped).constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0)
                    ++exchanges;
        });
        RawClient client;
        ASSERT_TRUE(client.connectTo(service.ListeningPort()));
        const QByteArray request = protocol::configMessage(100000, path(c.request)) + protocol::kSendLog;
        // A change notice may come between two answers (the watch follows the configured folder).
        const auto answer = [&] {
            QByteArray word = client.read(4);
            while (word == protocol::kLogUpdated)
                word = client.read(4);
            return word;
        };
        int transfers = 0;
        int leaks = 0;
        const QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            client.send(request);
            const QByteArray configAnswer = answer();
            if (configAnswer != protocol::kConfigAccepted && configAnswer != protocol::kConfigRefused) {
                ADD_FAILURE() << c.name << ": " << configAnswer.constData();
                break;
            }
            // The fetch answers with the tail, or is refused when the swap won the race. A refused
            // configuration keeps the path accepted before, so its fetch may still send a tail: that
            // tail must not be the outside file either.
            const QByteArray head = answer();
            if (head == protocol::kConfigRefused)
                continue;
            if (head != protocol::kLogData) {
                ADD_FAILURE() << c.name << ": " << head.constData();
                break;
            }
            const QByteArray rest = client.read(1 + 6 + 6);  // the blank, 6 bytes of text, the marker
            ++transfers;
            if (rest.contains("SECRET"))
                ++leaks;
            client.send(protocol::kNextChunk);
            if (answer() != protocol::kLogEnd) {
                ADD_FAILURE() << c.name << ": no end of the transfer";
                break;
            }
        }
        stop = true;
        swapper.join();
        if (exchanges % 2 != 0)
            ::renameat2(AT_FDCWD, path(c.swapped).constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
        ASSERT_EQ(::unlink(link.constData()), 0);
        EXPECT_EQ(leaks, 0) << c.name << ": of " << transfers << " transfers";
        EXPECT_GT(transfers, 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(MaxClients, ReliabilityTest, ::testing::Values(1, ServiceSettings().maxClients),
                         [](const auto& info) { return "max_clients_" + std::to_string(info.param); });

}  // namespace
