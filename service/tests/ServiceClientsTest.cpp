// Several clients at once against a real LogService on 127.0.0.1: different logs and the same log, a
// client that does not read beside one that does, a client that leaves mid-transfer, the limits on
// connections, and the time limits on connections that do nothing useful.
#include "service/LogService.h"

#include "JournalRecorder.h"
#include "RawClient.h"
#include "TailReference.h"
#include "UnreadingClient.h"
#include "protocol/Protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray kGreeting = protocol::greeting();

class ClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("logs/a"));
        ASSERT_TRUE(QDir(m_root.path()).mkpath("logs/b"));
        writeFile("logs/a/access.log", "1.1.1.1 - - access one\n1.1.1.1 - - access two\n");
        writeFile("logs/a/other.log", "2.2.2.2 - - other\n");
        writeFile("logs/b/b.log", "3.3.3.3 - - b\n");
        // One chunk of about 4.5 KB: answers that soon fill what the system buffers.
        QByteArray small;
        for (int i = 0; i < 80; ++i)
            small += QByteArray::number(i).rightJustified(50, 'x') + "\r\n";
        writeFile("logs/a/small.log", small);
    }

    void start(int maxClients = 8, int perAddress = 4, const SessionTimings& timings = {}, int maxStartups = 4)
    {
        ServiceSettings settings;
        settings.maxStartups = maxStartups;
        settings.allow = {QFile::decodeName(path("logs"))};
        settings.port = 0;
        settings.listen = "127.0.0.1";
        settings.maxClients = maxClients;
        settings.maxClientsPerAddress = perAddress;
        m_service = std::make_unique<LogService>(settings, timings);
    }

    std::unique_ptr<RawClient> connectClient(const char* from = "127.0.0.1")
    {
        auto client = std::make_unique<RawClient>();
        EXPECT_TRUE(client->connectTo(m_service->ListeningPort(), QHostAddress(QString::fromLatin1(from))));
        return client;
    }

    // Greeted: the service took the connection.
    std::unique_ptr<RawClient> greetedClient(const char* from = "127.0.0.1")
    {
        auto client = connectClient(from);
        EXPECT_EQ(client->ask("hello", kGreeting.size()), kGreeting) << "from " << from;
        return client;
    }

    // A connection the service turns away: closed at once, and it hears nothing.
    ::testing::AssertionResult turnedAway(const char* from)
    {
        auto client = connectClient(from);
        client->send("hello");
        if (!client->waitClosed())
            return ::testing::AssertionFailure() << "a connection from " << from << " was kept";
        const QByteArray heard = client->collectFor(0);
        if (!heard.isEmpty())
            return ::testing::AssertionFailure() << "it heard " << heard.constData();
        return ::testing::AssertionSuccess();
    }

    QByteArray path(const QByteArray& relative) const { return QFile::encodeName(m_root.path()) + '/' + relative; }

    void writeFile(const QByteArray& relative, const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile f(QFile::decodeName(path(relative)));
        ASSERT_TRUE(f.open(mode));
        ASSERT_EQ(f.write(content), content.size());
    }
    void append(const QByteArray& relative, const QByteArray& content) { writeFile(relative, content, QIODevice::Append); }

    QByteArray readFile(const QByteArray& relative) const
    {
        QFile f(QFile::decodeName(path(relative)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ::testing::AssertionResult configure(RawClient& client, const QByteArray& log)
    {
        const QByteArray answer = client.ask(protocol::configMessage(1 << 30, path(log)), 4);
        if (answer != protocol::kConfigAccepted)
            return ::testing::AssertionFailure() << log.constData() << " answered " << answer.constData();
        return ::testing::AssertionSuccess();
    }

    // "\slg" and the whole transfer of `log` as it is now, every chunk acknowledged.
    ::testing::AssertionResult fetch(RawClient& client, const QByteArray& log)
    {
        client.send(protocol::kSendLog);
        const QList<QByteArray> chunks = referenceChunks(referenceTail(readFile(log), 1 << 30));
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const QByteArray expected = protocol::logDataMessage(chunks[i]);
            const QByteArray got = client.read(expected.size());
            if (got != expected)
                return ::testing::AssertionFailure() << log.constData() << " chunk " << i << ": " << got.left(60).constData();
            client.send(protocol::kNextChunk);
        }
        const QByteArray end = client.read(4);
        if (end != protocol::kLogEnd)
            return ::testing::AssertionFailure() << log.constData() << " ended with " << end.constData();
        return ::testing::AssertionSuccess();
    }

    QTemporaryDir m_root;
    std::unique_ptr<LogService> m_service;
};

// One watch per folder, a notice for each client of a changed log (once until it fetches), none for
// the others, and none for a log a client no longer follows.
TEST_F(ClientsTest, ClientsOnTheSameLogAndOnDifferentLogs)
{
    start();
    auto a1 = greetedClient();
    auto a2 = greetedClient();
    auto other = greetedClient();
    auto b = greetedClient("127.0.0.2");
    ASSERT_TRUE(configure(*a1, "logs/a/access.log"));
    ASSERT_TRUE(configure(*a2, "logs/a/access.log"));
    ASSERT_TRUE(configure(*other, "logs/a/other.log"));
    ASSERT_TRUE(configure(*b, "logs/b/b.log"));
    EXPECT_EQ(m_service->WatchCount(), 2);
    EXPECT_EQ(m_service->ClientsText(), QStringLiteral("4 (127.0.0.1 x3, 127.0.0.2)"));
    for (auto [client, log] : {std::pair{a1.get(), "logs/a/access.log"}, {a2.get(), "logs/a/access.log"},
                               {other.get(), "logs/a/other.log"}, {b.get(), "logs/b/b.log"}})
        ASSERT_TRUE(fetch(*client, log));

    append("logs/a/access.log", "1.1.1.1 - - access three\n");
    EXPECT_EQ(a1->read(4), protocol::kLogUpdated);
    EXPECT_EQ(a2->read(4), protocol::kLogUpdated);
    EXPECT_EQ(other->collectFor(1200), QByteArray()) << "same folder, another log";
    EXPECT_EQ(b->collectFor(0), QByteArray());

    // Only the client that fetched is told of the next change.
    ASSERT_TRUE(fetch(*a1, "logs/a/access.log"));
    append("logs/a/access.log", "1.1.1.1 - - access four\n");
    EXPECT_EQ(a1->read(4), protocol::kLogUpdated);
    EXPECT_EQ(a2->collectFor(1200), QByteArray()) << "told once until it fetches";

    // a2 follows b.log from now on: nothing more about access.log, and b.log's changes reach it and b.
    ASSERT_TRUE(configure(*a2, "logs/b/b.log"));
    ASSERT_TRUE(fetch(*a2, "logs/b/b.log"));
    ASSERT_TRUE(fetch(*a1, "logs/a/access.log"));
    append("logs/a/access.log", "1.1.1.1 - - access five\n");
    EXPECT_EQ(a1->read(4), protocol::kLogUpdated);
    append("logs/b/b.log", "3.3.3.3 - - b two\n");
    EXPECT_EQ(b->read(4), protocol::kLogUpdated);
    EXPECT_EQ(a2->read(4), protocol::kLogUpdated) << "its new log changed";
    EXPECT_EQ(a2->collectFor(600), QByteArray()) << "nothing about its old log";
    EXPECT_EQ(m_service->WatchCount(), 2);

    // The watch of a folder ends with its last client.
    for (RawClient* leaving : {a1.get(), other.get()})
        leaving->disconnect();
    EXPECT_TRUE(waitUntil([&] { return m_service->WatchCount() == 1; }, RawClient::kTimeoutMs));
    EXPECT_TRUE(waitUntil([&] { return m_service->ClientCount() == 2; }, RawClient::kTimeoutMs));
}

// A client that sends no configuration starts with the last one any client had accepted; a refused
// one is not handed on.
TEST_F(ClientsTest, NewConnectionStartsWithTheLastAcceptedConfiguration)
{
    start();
    auto first = greetedClient();
    auto second = greetedClient();
    ASSERT_TRUE(configure(*first, "logs/a/access.log"));
    ASSERT_TRUE(configure(*second, "logs/b/b.log"));
    EXPECT_EQ(second->ask(protocol::configMessage(100, path("logs/b/none.log")), 4), protocol::kConfigRefused);

    auto third = greetedClient();
    EXPECT_TRUE(fetch(*third, "logs/b/b.log"));
    append("logs/b/b.log", "3.3.3.3 - - b two\n");
    EXPECT_EQ(third->read(4), protocol::kLogUpdated);
    EXPECT_TRUE(fetch(*first, "logs/a/access.log")) << "the first client keeps its own log";
}

// Clients that ask without reading hold back only themselves: the reader beside them gets every
// transfer whole, and what the service keeps for all of them stays bounded.
TEST_F(ClientsTest, ClientsThatDoNotReadStallOnlyThemselves)
{
    QByteArray big;
    for (int i = 0; big.size() < 300 * 1024; ++i)
        big += "10.0.0." + QByteArray::number(i % 250) + " - - [15/Dec/2026] \"GET /page/" + QByteArray::number(i) + "\" 200 512\n";
    writeFile("logs/a/big.log", big);
    const QByteArray answer = protocol::logDataMessage(referenceTail(readFile("logs/a/small.log"), 1 << 30));
    start();

    constexpr int kStalled = 3;
    std::vector<std::unique_ptr<UnreadingClient>> stalled;
    for (int i = 0; i < kStalled; ++i) {
        stalled.push_back(std::make_unique<UnreadingClient>(m_service->ListeningPort()));
        ASSERT_TRUE(stalled.back()->connected());
        stalled.back()->queue(protocol::configMessage(1 << 30, path("logs/a/small.log")) +
                              QByteArray(protocol::kSendLog).repeated(2500));
    }
    qint64 peak = 0;
    const auto push = [&] {
        for (auto& client : stalled)
            client->pushSome();
        peak = qMax(peak, m_service->UnsentBytes());
    };
    ASSERT_TRUE(waitUntil([&] { push(); return m_service->UnsentBytes() >= kStalled * LogService::kHighWaterBytes * 3 / 4; },
                          RawClient::kTimeoutMs))
        << m_service->UnsentBytes() << " bytes held";

    auto reader = greetedClient();
    ASSERT_TRUE(configure(*reader, "logs/a/big.log"));
    for (int transfer = 0; transfer < 3; ++transfer) {
        ASSERT_TRUE(fetch(*reader, "logs/a/big.log")) << "transfer " << transfer;
        push();
    }
    EXPECT_LT(peak, kStalled * (LogService::kHighWaterBytes + 2 * answer.size())) << "held answers grew without bound";
}

// A client that vanishes in the middle of a transfer disturbs neither the transfer beside it nor the
// next client.
TEST_F(ClientsTest, ClientLeavingMidTransferLeavesTheOthersServed)
{
    QByteArray content;
    for (int i = 0; i < 200; ++i)
        content += QByteArray(300, char('a' + i % 26)) + '\n';
    writeFile("logs/a/access.log", content);
    const QList<QByteArray> chunks = referenceChunks(referenceTail(content, 1 << 30));
    ASSERT_GT(chunks.size(), 4);
    start();
    auto leaving = greetedClient();
    auto staying = greetedClient();
    for (RawClient* client : {leaving.get(), staying.get()}) {
        ASSERT_TRUE(configure(*client, "logs/a/access.log"));
        client->send(protocol::kSendLog);
    }
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QByteArray expected = protocol::logDataMessage(chunks[i]);
        if (i < 2) {
            ASSERT_EQ(leaving->read(expected.size()), expected);
            leaving->send(protocol::kNextChunk);
        } else if (i == 2) {
            leaving->reset();
        }
        ASSERT_EQ(staying->read(expected.size()), expected) << "chunk " << i;
        staying->send(protocol::kNextChunk);
    }
    EXPECT_EQ(staying->read(4), protocol::kLogEnd);
    EXPECT_TRUE(waitUntil([&] { return m_service->ClientCount() == 1; }, RawClient::kTimeoutMs));
    auto next = greetedClient();
    EXPECT_TRUE(fetch(*next, "logs/a/access.log"));
    EXPECT_EQ(m_service->WatchCount(), 1);
}

// Beyond max_clients, or beyond max_clients_per_address from one address, a connection is closed at
// once and hears nothing; the journal says why once a minute per address; a freed slot is taken again.
TEST_F(ClientsTest, LimitsTurnConnectionsAwayAtOnce)
{
    JournalRecorder journal;
    start(3, 2);
    auto x1 = greetedClient("127.0.0.1");
    auto x2 = greetedClient("127.0.0.1");
    EXPECT_TRUE(turnedAway("127.0.0.1"));
    EXPECT_TRUE(turnedAway("127.0.0.1"));
    EXPECT_EQ(journal.matching("127.0.0.1 refused").size(), 1) << journal.lines().join('\n').toStdString();
    EXPECT_EQ(journal.matching("max_clients_per_address").size(), 1);

    // max_clients counts the clients served: three configured ones fill it.
    auto y = greetedClient("127.0.0.2");
    for (RawClient* client : {x1.get(), x2.get(), y.get()})
        ASSERT_TRUE(configure(*client, "logs/a/access.log"));
    EXPECT_TRUE(turnedAway("127.0.0.3"));
    EXPECT_EQ(journal.matching("127.0.0.3 refused").size(), 1);
    EXPECT_EQ(journal.matching("(max_clients)").size(), 1);
    EXPECT_EQ(m_service->ClientsText(), QStringLiteral("3 (127.0.0.1 x2, 127.0.0.2)"));

    for (RawClient* client : {x1.get(), x2.get(), y.get()})
        EXPECT_EQ(client->ask("hello", kGreeting.size()), kGreeting) << "a client served disturbed";
    x1->disconnect();
    ASSERT_TRUE(x1->waitClosed());
    auto z = greetedClient("127.0.0.3");
    EXPECT_TRUE(waitUntil([&] { return !journal.matching("clients: 3 (127.0.0.1, 127.0.0.2, 127.0.0.3)").isEmpty(); },
                          RawClient::kTimeoutMs))
        << "the journal tells who is connected: " << journal.lines().join('\n').toStdString();
}

// Connections that do nothing useful are closed with a line in the journal: no configuration in
// time, nothing sent or read for the idle time, held back without reading.
TEST_F(ClientsTest, ConnectionsDoingNothingUsefulAreClosed)
{
    SessionTimings timings;
    timings.configurationMs = 700;
    timings.idleMs = 1400;  // longer than the stall limit, so the stalled client is closed for that
    timings.stallMs = 700;
    JournalRecorder journal;
    start(8, 8, timings);
    struct Case {
        const char* name;
        QByteArray sent;
        const char* journalText;
    } cases[] = {
        {"greeted only", "hello", "no configuration"},
        {"half a configuration", "hello\\cfg numb=100;logp=" + path("logs/a/acc"), "no configuration"},
        {"refused configuration", protocol::configMessage(100, path("logs/a/none.log")), "no configuration"},
        {"configured, then silent", protocol::configMessage(100, path("logs/a/access.log")), "nothing sent or read"},
    };
    for (const Case& c : cases) {
        const qsizetype before = journal.matching(c.journalText).size();
        auto client = connectClient();
        client->send(c.sent);
        EXPECT_TRUE(client->waitClosed()) << c.name;
        EXPECT_TRUE(waitUntil([&] { return journal.matching(c.journalText).size() > before; }, RawClient::kTimeoutMs))
            << c.name << ": " << journal.lines().join('\n').toStdString();
    }

    UnreadingClient stalled(m_service->ListeningPort());
    stalled.queue(protocol::configMessage(1 << 30, path("logs/a/small.log")) +
                  QByteArray(protocol::kSendLog).repeated(2500));
    EXPECT_TRUE(waitUntil([&] {
        stalled.pushSome();
        return !journal.matching("held back and not reading").isEmpty();
    }, RawClient::kTimeoutMs)) << journal.lines().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return m_service->ClientCount() == 0; }, RawClient::kTimeoutMs));
}

// What keeps a connection: a client that shows it is there ("\sl!" outside a transfer), one served
// from the configuration it started with, and any client when the idle limit is 0.
TEST_F(ClientsTest, ConnectionsInUseAreKept)
{
    SessionTimings timings;
    timings.configurationMs = 500;
    timings.idleMs = 500;
    start(8, 8, timings);
    auto configured = greetedClient();
    ASSERT_TRUE(configure(*configured, "logs/a/access.log"));
    auto inherited = greetedClient();
    ASSERT_TRUE(fetch(*inherited, "logs/a/access.log"));
    for (int i = 0; i < 6; ++i) {
        for (RawClient* client : {configured.get(), inherited.get()}) {
            client->send(protocol::kNextChunk);
            EXPECT_EQ(client->collectFor(0), QByteArray());
        }
        QTest::qWait(200);
    }
    EXPECT_FALSE(configured->closed());
    EXPECT_FALSE(inherited->closed());

    timings.idleMs = 0;
    start(8, 8, timings);
    auto silent = greetedClient();
    ASSERT_TRUE(configure(*silent, "logs/a/access.log"));
    EXPECT_EQ(silent->collectFor(1500), QByteArray());
    EXPECT_FALSE(silent->closed()) << "idle limit 0 means never";
}

// Held back by back-pressure, a client that reads slowly is slow, not stalled: it is closed only once
// it stops reading.
TEST_F(ClientsTest, SlowReaderIsKeptUntilItStopsReading)
{
    SessionTimings timings;
    timings.stallMs = 600;
    JournalRecorder journal;
    start(8, 8, timings);
    UnreadingClient client(m_service->ListeningPort());
    client.queue(protocol::configMessage(1 << 30, path("logs/a/small.log")) +
                 QByteArray(protocol::kSendLog).repeated(2500));
    ASSERT_TRUE(waitUntil([&] { client.pushSome(); return m_service->UnsentBytes() >= LogService::kHighWaterBytes; },
                          RawClient::kTimeoutMs));
    // A few kilobytes every 100 ms for four times the stall limit.
    for (int i = 0; i < 24; ++i) {
        client.readAtMost(8 * 1024);
        client.pushSome();
        waitUntil([] { return false; }, 100);
    }
    EXPECT_EQ(m_service->ClientCount(), 1) << journal.lines().join('\n').toStdString();
    EXPECT_TRUE(journal.matching("held back").isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !journal.matching("held back and not reading").isEmpty(); },
                          RawClient::kTimeoutMs));
    EXPECT_TRUE(waitUntil([&] { return m_service->ClientCount() == 0; }, RawClient::kTimeoutMs));
}

// With a single slot, a client that greets and then says nothing does not hold it: connections still
// starting are counted apart, and it is closed at the configuration limit.
TEST_F(ClientsTest, SilentClientLocksNobodyOut)
{
    SessionTimings timings;
    timings.configurationMs = 700;
    start(1, 1, timings);
    auto silent = greetedClient();
    auto next = greetedClient("127.0.0.2");
    EXPECT_TRUE(configure(*next, "logs/a/access.log"));
    EXPECT_TRUE(silent->waitClosed());
    EXPECT_TRUE(fetch(*next, "logs/a/access.log"));
}

// Connections not configured yet have a pool of their own (max_startups): when it is full, the oldest
// gives way to the newest; clients served are not touched.
TEST_F(ClientsTest, StartingConnectionsAreReplacedOldestFirst)
{
    JournalRecorder journal;
    start(8, 8, {}, 2);
    auto served = greetedClient("127.0.0.5");
    ASSERT_TRUE(configure(*served, "logs/a/access.log"));
    auto first = greetedClient("127.0.0.2");
    auto second = greetedClient("127.0.0.3");
    auto third = greetedClient("127.0.0.4");
    EXPECT_TRUE(first->waitClosed());
    EXPECT_EQ(journal.matching("127.0.0.2: not configured, replaced by one from 127.0.0.4 (max_startups)").size(), 1)
        << journal.lines().join('\n').toStdString();
    auto fourth = greetedClient("127.0.0.2");
    EXPECT_TRUE(second->waitClosed());
    for (RawClient* client : {third.get(), fourth.get(), served.get()})
        EXPECT_EQ(client->ask("hello", kGreeting.size()), kGreeting);
    EXPECT_TRUE(configure(*third, "logs/a/access.log")) << "configured, it leaves the pool";
    auto fifth = greetedClient("127.0.0.6");
    EXPECT_FALSE(third->closed());
    EXPECT_TRUE(fetch(*served, "logs/a/access.log"));
}

// Only whole requests are signs of life: blanks keep no slot. Sent by clients holding every slot, they
// neither keep the idle limit away nor the client from a new address that wants a slot; an address
// that is served already takes nobody's.
TEST_F(ClientsTest, BlanksKeepNoSlot)
{
    SessionTimings timings;
    timings.idleMs = 600;
    timings.giveWayMs = 0;
    JournalRecorder journal;
    start(8, 8, timings);
    auto blanks = greetedClient();
    ASSERT_TRUE(configure(*blanks, "logs/a/access.log"));
    EXPECT_TRUE(waitUntil([&] {
        blanks->send(" ");
        return blanks->closed() || !journal.matching("nothing sent or read").isEmpty();
    }, RawClient::kTimeoutMs)) << "blanks kept the connection";

    timings.idleMs = 0;
    timings.giveWayMs = 300;
    start(2, 4, timings);
    auto a = greetedClient("127.0.0.2");
    auto b = greetedClient("127.0.0.2");
    ASSERT_TRUE(configure(*a, "logs/a/access.log"));
    ASSERT_TRUE(configure(*b, "logs/a/access.log"));
    EXPECT_TRUE(turnedAway("127.0.0.2")) << "its address is served: it waits for a free slot";
    // Both keep sending blanks; once they have done nothing for the time given, a newcomer is served.
    std::unique_ptr<RawClient> newcomer;
    ASSERT_TRUE(waitUntil([&] {
        a->send(" ");
        b->send(" ");
        auto candidate = connectClient("127.0.0.3");
        if (candidate->ask("hello", kGreeting.size()) != kGreeting)
            return false;
        newcomer = std::move(candidate);
        return true;
    }, RawClient::kTimeoutMs));
    ASSERT_TRUE(configure(*newcomer, "logs/a/access.log"));
    EXPECT_TRUE(waitUntil([&] { return a->closed() || b->closed(); }, RawClient::kTimeoutMs));
    EXPECT_NE(a->closed(), b->closed()) << "one gave way, the other is kept";
    EXPECT_EQ(journal.matching("has it (max_clients)").size(), 1) << journal.lines().join('\n').toStdString();
    EXPECT_TRUE(fetch(*newcomer, "logs/a/access.log"));
}

}  // namespace
